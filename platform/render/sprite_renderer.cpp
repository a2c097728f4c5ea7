/*
 * Turns a sprite's pixel rectangle into a textured quad and submits it as one draw command.
 * drawable() guards both the bounds and the drawing, so the refresh steps can dereference the
 * texture and divide by its sides. Mesh and material are cached on the renderer and brought up to
 * date in appendDraws() before the command takes pointers to them.
 */
#include "platform/render/sprite_renderer.h"

#include "platform/base/log.h"
#include "platform/render/render_backend.h"

namespace pf {

Sprite Sprite::create(std::shared_ptr<Texture2D> texture, float pixelsPerUnit) {
    Rect r;
    // The sides are read here, before the texture pointer is moved away below.
    if (texture) r = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return create(std::move(texture), r, {0.5f, 0.5f}, pixelsPerUnit);
}

Sprite Sprite::create(std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot, float pixelsPerUnit) {
    Sprite s;
    s.texture.ptr = std::move(texture);
    s.rect = rect;
    s.pivot = pivot;
    s.pixelsPerUnit = pixelsPerUnit;
    return s;
}

Vec2 Sprite::size() const {
    // Written as a negated test so that NaN is refused along with zero and negatives. A 200x100
    // rect at 100 pixels per unit gives 2 x 1.
    if (!(pixelsPerUnit > 0)) return {};
    return {rect.width / pixelsPerUnit, rect.height / pixelsPerUnit};
}

bool SpriteRenderer::drawable() const {
    return sprite.texture && sprite.rect.width > 0 && sprite.rect.height > 0 && sprite.pixelsPerUnit > 0;
}

std::optional<Bounds> SpriteRenderer::worldBounds(const Mat4& localToWorld) const {
    if (!drawable()) return std::nullopt;
    const Vec2 size = sprite.size();
    // With a 2 x 1 size and a centre pivot, lo is (-1, -0.5) and the far corner (1, 0.5). Flips
    // play no part, since they only swap texture coordinates.
    const Vec2 lo{-sprite.pivot.x * size.x, -sprite.pivot.y * size.y};
    Bounds local = Bounds::fromMinMax({lo.x, lo.y, 0}, {lo.x + size.x, lo.y + size.y, 0});
    return transformBounds(local, localToWorld);
}

void SpriteRenderer::refreshMesh() {
    const Texture2D& tex = *sprite.texture.get();
    // The texture's size is part of the key because a texture can be resized in place: the pointer
    // stays equal but the coordinates below would be stale.
    if (mesh_ && meshSprite_ == sprite && meshFlipX_ == flipX && meshFlipY_ == flipY &&
        meshTexW_ == tex.width() && meshTexH_ == tex.height())
        return;
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>();
        mesh_->setName("Sprite");
    }
    const Vec2 size = sprite.size();
    const float x0 = -sprite.pivot.x * size.x, y0 = -sprite.pivot.y * size.y;
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    // Pixels 32 to 64 of a 128 wide texture give u 0.25 to 0.5; flipX makes it 0.5 to 0.25.
    float u0 = sprite.rect.xMin() / tw, u1 = sprite.rect.xMax() / tw;
    float v0 = sprite.rect.yMin() / th, v1 = sprite.rect.yMax() / th;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    mesh_->clear();
    mesh_->setVertices(
        {{x0, y0, 0}, {x0 + size.x, y0, 0}, {x0 + size.x, y0 + size.y, 0}, {x0, y0 + size.y, 0}});
    mesh_->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh_->setUV({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
    // Clockwise seen from -z (bottom-left, top-left, top-right, bottom-right).
    mesh_->setTriangles({0, 3, 2, 0, 2, 1});
    meshSprite_ = sprite;
    meshFlipX_ = flipX;
    meshFlipY_ = flipY;
    meshTexW_ = tex.width();
    meshTexH_ = tex.height();
}

void SpriteRenderer::refreshMaterial() {
    auto base = sharedMaterial();
    if (!drawMaterial_) {
        drawMaterial_ = std::make_shared<Material>("Sprites/Default");
        drawMaterial_->setName("Sprite");
    }
    // Copies only when another material is set or its version moved. A baseUid_ of 0 means no base
    // was copied, so the reset branch relies on real materials having a non-zero uid.
    if (base && (base->uid() != baseUid_ || base->version() != baseVersion_)) {
        drawMaterial_->copyPropertiesFrom(*base);
        baseUid_ = base->uid();
        baseVersion_ = base->version();
    } else if (!base && baseUid_ != 0) {
        drawMaterial_->copyPropertiesFrom(Material("Sprites/Default"));
        baseUid_ = baseVersion_ = 0;
    }
    // Must follow the copy, so that the sprite's own texture and tint win over the base's. The
    // slot's material itself is not changed.
    drawMaterial_->setMainTexture(sprite.texture.ptr);
    drawMaterial_->setColor(color);
}

void SpriteRenderer::appendDraws(const CameraView&, const Mat4& localToWorld, RenderSystem&,
                                 std::vector<DrawCommand>& out) {
    if (!drawable()) return;
    refreshMesh();
    refreshMaterial();
    DrawCommand c;
    c.kind = DrawKind::Sprite;
    c.renderer = this;
    c.mesh = mesh_;
    c.material = drawMaterial_;
    c.localToWorld = localToWorld;
    out.push_back(std::move(c));
}

}  // namespace pf

// Sprites: a rectangle of a texture drawn as a quad in the object's x-y plane, facing -z like the quad
// primitive. Its size in metres is the rect's pixel size over pixelsPerUnit, placed so the pivot sits on
// the object's origin.
#pragma once

#include <memory>

#include "platform/math/rect.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace pf {

struct Sprite {
    PF_RECORD(Sprite)
    AssetRef<Texture2D> texture;
    Rect rect;               // pixels of the texture, origin bottom-left; an empty rect draws nothing
    Vec2 pivot{0.5f, 0.5f};  // 0..1 across the rect from its bottom-left
    float pixelsPerUnit = 100;

    static void reflect(RecordBuilder<Sprite>& r) {
        r.PF_FIELD(texture).PF_FIELD(rect).PF_FIELD(pivot).PF_FIELD(pixelsPerUnit);
    }
    // The whole texture, centre pivot.
    static Sprite create(std::shared_ptr<Texture2D> texture, float pixelsPerUnit = 100);
    static Sprite create(std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot, float pixelsPerUnit);
    // Size in metres.
    Vec2 size() const;
    bool operator==(const Sprite& o) const {
        return texture.ptr == o.texture.ptr && rect == o.rect && pivot == o.pivot &&
               pixelsPerUnit == o.pixelsPerUnit;
    }
};

// Draws with slot 0's shader and properties when set ("Sprites/Default" otherwise), with the sprite's
// texture as "_MainTex" and `color` as "_Color".
class SpriteRenderer : public Renderer {
    PF_COMPONENT(SpriteRenderer)
  public:
    Sprite sprite;
    Color color = Color::white();  // tint, alpha included
    bool flipX = false;            // mirrors the picture, not the object
    bool flipY = false;

    static void reflect(TypeBuilder<SpriteRenderer>& t) {
        t.base<Renderer>().PF_FIELD(sprite).PF_FIELD(color).PF_FIELD(flipX).PF_FIELD(flipY);
    }

  protected:
    std::optional<Bounds> worldBounds(const Mat4& localToWorld) const override;
    void appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                     std::vector<DrawCommand>& out) override;

  private:
    bool drawable() const;
    void refreshMesh();
    void refreshMaterial();

    std::shared_ptr<Mesh> mesh_;
    Sprite meshSprite_;
    bool meshFlipX_ = false, meshFlipY_ = false;
    int meshTexW_ = 0, meshTexH_ = 0;
    std::shared_ptr<Material> drawMaterial_;
    uint64_t baseUid_ = 0, baseVersion_ = 0;
};

}  // namespace pf

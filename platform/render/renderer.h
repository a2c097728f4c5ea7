// The base of everything drawn: a list of material slots, an enabled flag (the component's) and the
// visibility the render system computes each frame.
//
// Materials: sharedMaterials() are the assets the slots hold, possibly shared with other renderers.
// material() and materials() replace a slot's material by a copy of it named "<name> (Instance)" that
// belongs to this renderer, once: later calls return the same copy, so edits stay on this renderer.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/math/bounds.h"
#include "platform/math/mat4.h"
#include "platform/render/material.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {

class RenderSystem;
struct CameraView;
struct DrawCommand;
enum class DrawKind;

// The full position-rotation-scale chain of a transform (parents included).
Mat4 localToWorldMatrix(const Transform& t);

class Renderer : public Component {
    PF_COMPONENT(Renderer)
  public:
    bool castShadows = true;
    bool receiveShadows = true;

    static void reflect(TypeBuilder<Renderer>& t) {
        t.field("materials", &Renderer::materials_).PF_FIELD(castShadows).PF_FIELD(receiveShadows);
    }
    void awake() override;

    int materialCount() const { return static_cast<int>(materials_.size()); }
    std::shared_ptr<Material> sharedMaterial() const;
    // Sets slot 0 (adding it when the list is empty).
    void setSharedMaterial(std::shared_ptr<Material> m);
    std::vector<std::shared_ptr<Material>> sharedMaterials() const;
    // Replaces the whole list.
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> list);

    // This renderer's own copy of slot 0 (made on first use); null when the slot is empty.
    std::shared_ptr<Material> material();
    // Own copies of every slot (empty slots stay null).
    std::vector<std::shared_ptr<Material>> materials();
    // Same as the shared setters: the next material() call copies what was set.
    void setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(std::move(m)); }
    void setMaterials(std::vector<std::shared_ptr<Material>> list) { setSharedMaterials(std::move(list)); }

    // Seen by at least one camera in the last rendered frame.
    bool isVisible() const { return visible_; }
    // World-space box of what it draws; nullopt when it draws nothing.
    std::optional<Bounds> bounds() const { return worldBounds(localToWorldMatrix(transform())); }

  protected:
    friend class RenderSystem;
    virtual std::optional<Bounds> worldBounds(const Mat4& localToWorld) const = 0;
    // Appends this renderer's draws for one camera (it already passed the culling).
    virtual void appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                             std::vector<DrawCommand>& out) = 0;
    const std::vector<AssetRef<Material>>& slots() const { return materials_; }
    // Slot i's material when set, else `fallback` (for sprites, lines and particles).
    std::shared_ptr<const Material> slotOr(size_t i, const std::shared_ptr<const Material>& fallback) const;
    // Draws geometry built in world space this frame (lines, particles) with slot 0's material, else the
    // default material of `shaderName`.
    void appendWorldGeometry(RenderSystem& system, DrawKind kind, const char* shaderName,
                             std::vector<Vec3> vertices, std::vector<Color> colors, std::vector<Vec2> uv,
                             std::vector<uint32_t> triangles, std::vector<DrawCommand>& out) const;

  private:
    std::shared_ptr<Material> instanceOf(size_t slot);

    std::vector<AssetRef<Material>> materials_;
    std::vector<std::shared_ptr<Material>> instances_;  // instances_[i] == slot i when slot i is ours
    bool visible_ = false;
    bool visibleNow_ = false;  // scratch of the frame being rendered
};

// Unlit defaults for renderers without a material, one per shader, shared and never changed.
std::shared_ptr<const Material> defaultMaterial(const char* shaderName);

}  // namespace pf

// A polyline drawn as a flat band of constant width that turns to face each camera, one quad per segment.
// Without a material it draws with "Lines/Default"; `color` goes into the vertex colours.
#pragma once

#include <vector>

#include "platform/render/renderer.h"

namespace pf {

class LineRenderer : public Renderer {
    PF_COMPONENT(LineRenderer)
  public:
    std::vector<Vec3> positions;  // metres; world space, or the object's space without useWorldSpace
    float width = 0.1f;           // metres
    Color color = Color::white();
    bool useWorldSpace = true;

    static void reflect(TypeBuilder<LineRenderer>& t) {
        t.base<Renderer>().PF_FIELD(positions).PF_FIELD(width).PF_FIELD(color).PF_FIELD(useWorldSpace);
    }

  protected:
    std::optional<Bounds> worldBounds(const Mat4& localToWorld) const override;
    void appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                     std::vector<DrawCommand>& out) override;

  private:
    std::vector<Vec3> worldPositions(const Mat4& localToWorld) const;
};

}  // namespace pf

// Draws the mesh of the object's MeshFilter: sub-mesh i with material slot i. Sub-meshes without a slot
// are not drawn; slots beyond the sub-meshes draw the last sub-mesh again (an extra pass).
#pragma once

#include "platform/render/mesh_filter.h"
#include "platform/render/renderer.h"

namespace pf {

class MeshRenderer : public Renderer {
    PF_COMPONENT(MeshRenderer)
  public:
    static void reflect(TypeBuilder<MeshRenderer>& t) { t.base<Renderer>(); }

    // The mesh drawn (the filter's shared mesh), null without a filter or mesh.
    std::shared_ptr<Mesh> drawnMesh() const;
    int subMeshCount() const;

  protected:
    std::optional<Bounds> worldBounds(const Mat4& localToWorld) const override;
    void appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                     std::vector<DrawCommand>& out) override;

  private:
    // drawnMesh() without a copy: culling asks for it for every renderer every frame.
    const std::shared_ptr<Mesh>& meshRef() const;
    mutable Ref<MeshFilter> filter_;
};

}  // namespace pf

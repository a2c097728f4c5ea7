/*
 * Looks up the mesh through the MeshFilter on the same object and turns it into one draw command
 * per filled material slot. Bounds, sub-mesh count and draws go through meshRef(), so they agree
 * on the mesh.
 */
#include "platform/render/mesh_renderer.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/render/render_backend.h"

namespace pf {

const std::shared_ptr<Mesh>& MeshRenderer::meshRef() const {
    // The function returns a reference, so the null result needs storage that outlives the call.
    static const std::shared_ptr<Mesh> none;
    MeshFilter* f = filter_.get();
    // The lookup repeats while the cached Ref gives null, so a filter added later is still found.
    if (!f) {
        f = object().getComponent<MeshFilter>();
        filter_ = Ref<MeshFilter>(f);
    }
    return f ? f->sharedMesh() : none;
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
    return meshRef();
}

int MeshRenderer::subMeshCount() const {
    auto m = drawnMesh();
    return m ? m->subMeshCount() : 0;
}

std::optional<Bounds> MeshRenderer::worldBounds(const Mat4& localToWorld) const {
    const Mesh* m = meshRef().get();
    if (!m || m->vertexCount() == 0) return std::nullopt;
    return transformBounds(m->bounds(), localToWorld);
}

void MeshRenderer::appendDraws(const CameraView&, const Mat4& localToWorld, RenderSystem&,
                               std::vector<DrawCommand>& out) {
    const std::shared_ptr<Mesh>& mesh = meshRef();
    if (!mesh || mesh->subMeshCount() == 0) return;
    if (!mesh->indicesValid()) {
        logOnce(LogLevel::Warning, "mesh-invalid:" + mesh->name(),
                "Mesh '" + mesh->name() + "' on '" + object().name() +
                    "' has triangle indices past its vertices; not drawn");
        return;
    }
    const auto& list = slots();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].ptr) continue;
        DrawCommand c;
        c.kind = DrawKind::Mesh;
        c.renderer = this;
        c.mesh = mesh;
        // With 2 sub-meshes, slot 2 gives min(2, 1) = 1. The early return on zero sub-meshes keeps
        // this from becoming -1.
        c.subMesh = std::min(static_cast<int>(i), mesh->subMeshCount() - 1);
        c.material = list[i].ptr;
        c.localToWorld = localToWorld;
        out.push_back(std::move(c));
    }
}

}  // namespace pf

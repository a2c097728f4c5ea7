// Holds the mesh a MeshRenderer on the same object draws. mesh() gives the object its own copy, made on
// the first call and kept, so edits through it never reach other objects using the same asset.
#pragma once

#include <memory>

#include "platform/render/mesh.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {

class MeshFilter : public Component {
    PF_COMPONENT(MeshFilter)
  public:
    static void reflect(TypeBuilder<MeshFilter>& t) { t.field("mesh", &MeshFilter::mesh_); }

    // What is drawn, possibly shared; edits to it show on every object using it.
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_.ptr; }
    void setSharedMesh(std::shared_ptr<Mesh> m);
    // This object's own mesh: a copy of the shared one named "<name> (Instance)" on first use (a new empty
    // mesh when there is none), the same object afterwards.
    std::shared_ptr<Mesh> mesh();
    // Makes `m` this object's own mesh (mesh() returns it without copying).
    void setMesh(std::shared_ptr<Mesh> m);
    bool ownsMesh() const { return owned_ && owned_ == mesh_.ptr; }

  private:
    AssetRef<Mesh> mesh_;
    std::shared_ptr<Mesh> owned_;
};

}  // namespace pf

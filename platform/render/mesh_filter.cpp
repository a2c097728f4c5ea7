/*
 * Tells a shared mesh from the object's own by comparing pointers, so assigning a different shared
 * mesh ends ownership without touching owned_, and the next mesh() copies again.
 */
#include "platform/render/mesh_filter.h"

namespace pf {

void MeshFilter::setSharedMesh(std::shared_ptr<Mesh> m) {
    mesh_.ptr = std::move(m);
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (ownsMesh()) return owned_;
    std::shared_ptr<Mesh> copy;
    if (mesh_.ptr) {
        copy = mesh_.ptr->copy();
        copy->setName(mesh_.ptr->name() + " (Instance)");
    } else {
        copy = std::make_shared<Mesh>();
    }
    owned_ = copy;
    mesh_.ptr = std::move(copy);
    return owned_;
}

void MeshFilter::setMesh(std::shared_ptr<Mesh> m) {
    owned_ = m;
    mesh_.ptr = std::move(m);
}

}  // namespace pf

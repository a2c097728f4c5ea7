// Identity and change count of meshes, materials and textures. A backend keeps GPU copies keyed by uid()
// and refreshes one when version() moved; copies of a resource get a fresh uid.
#pragma once

#include <cstdint>

namespace pf {

class RenderResource {
  public:
    RenderResource() : uid_(nextUid()) {}
    RenderResource(const RenderResource&) : uid_(nextUid()) {}
    RenderResource& operator=(const RenderResource&) {
        touch();
        return *this;
    }
    virtual ~RenderResource() = default;

    // Unique in the process, never reused.
    uint64_t uid() const { return uid_; }
    // Bumped by every write that changes what would be drawn.
    uint64_t version() const { return version_; }

  protected:
    void touch() { ++version_; }

  private:
    static uint64_t nextUid() {
        static uint64_t next = 0;  // single-threaded like the rest of the game
        return ++next;
    }
    uint64_t uid_;
    uint64_t version_ = 1;
};

}  // namespace pf

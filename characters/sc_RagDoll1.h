// The ragdoll switch of a person. Upright, the animator drives the skeleton and the person moves as one
// body in its capsule; limp, the bones' own bodies and colliders fall under physics and the person's own
// body is held still. The character calls ActiveRagDoll on each fall and get-up.
#pragma once

#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/object.h"

namespace city {

class sc_RagDoll1 : public pf::Component {
    PF_COMPONENT(sc_RagDoll1)
  public:
    pf::Ref<pf::CapsuleCollider> CapsulBodyCollider;  // the person's body capsule
    // Gathered at creation from the person's object and everything below it, the object itself included.
    std::vector<pf::Ref<pf::Rigidbody>> rbs;
    std::vector<pf::Ref<pf::CapsuleCollider>> ragDollCapsuleCollider;
    std::vector<pf::Ref<pf::SphereCollider>> ragDollSphereCollider;
    std::vector<pf::Ref<pf::BoxCollider>> ragDollBoxCollider;
    bool active = false;  // the last switch asked for; not a scene field

    static void reflect(pf::TypeBuilder<sc_RagDoll1>& t);

    void awake() override;
    void start() override;
    void ActiveRagDoll(bool on);

  private:
    // The limbs' local poses at creation: getting up puts the bones back where the animator expects them.
    struct RestPose {
        pf::Ref<pf::Object> bone;
        pf::Vec3 position;
        pf::Quat rotation;
    };
    std::vector<RestPose> rest_;
};

}  // namespace city

// Throws the scene's scrape sparks from a vehicle's contacts: a collision starting above `SparksSpeed`
// starts them (not against a person), every contact point moves them and aims them backward, and the end
// of any collision stops them. The vehicle component enables it only while the player drives; contacts
// still arrive while it is disabled, only the speed is not measured then.
#pragma once

#include "platform/runtime/object.h"

namespace pf {
class Rigidbody;
}

namespace city {

class sc_SparksFriction : public pf::Component {
    PF_COMPONENT(sc_SparksFriction)
  public:
    pf::Ref<pf::Rigidbody> CarRigid;
    float speed = 0;        // m/s, measured each frame while enabled
    float SparksSpeed = 0;  // m/s a contact must exceed to start the sparks

    static void reflect(pf::TypeBuilder<sc_SparksFriction>& t);

    void awake() override;
    void update() override;
    void onCollisionEnter(const pf::Collision& c) override;
    void onCollisionStay(const pf::Collision& c) override;
    void onCollisionExit(const pf::Collision& c) override;
};

}  // namespace city

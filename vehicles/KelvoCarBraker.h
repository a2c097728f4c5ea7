// The trigger in front of an AI-driven car: it stops the car for vehicles, people and the player ahead
// and for red or yellow lights, and hands brake-zone speeds to the AI driver. The AI driver and its brake
// zones are reached by component and field name, so a car without them simply gets no braking from that
// step.
#pragma once

#include "platform/physics/colliders.h"
#include "platform/runtime/object.h"

namespace city {

class KelvoCarControllerV2;

class KelvoCarBraker : public pf::Component {
    PF_COMPONENT(KelvoCarBraker)
  public:
    pf::Ref<pf::Component> Car;          // the KelvoAICarController on the root, found at wake
    pf::Ref<pf::Collider> MainCollider;  // the car's own body, which the trigger does not collide with
    bool g = false;                      // log "1" in each physics step that brakes for an obstacle
    pf::Ref<pf::Object> TrafficLight;    // the light the car waits at or approaches

    // Beyond this a remembered light is forgotten, metres.
    static constexpr float kLightForgetDistance = 20;

    static void reflect(pf::TypeBuilder<KelvoCarBraker>& t);

    void awake() override;
    void update() override;
    void onTriggerEnter(pf::Collider& other) override;
    void onTriggerStay(pf::Collider& other) override;
    void onTriggerExit(pf::Collider& other) override;

  private:
    bool driving() const;
    KelvoCarControllerV2* controller() const;
    void brake();
    void release();

    mutable pf::Ref<KelvoCarControllerV2> controller_;
};

}  // namespace city

// An intersection's light cycle: green to one light at a time in list order (single system) or to two
// groups in turn (dual system), each green followed by yellow and an all-red phase, and every few steps an
// all-red walk phase during which the crossing nodes let people cross. All waits are game time.
#pragma once

#include <vector>

#include "platform/runtime/object.h"
#include "platform/runtime/routine.h"
#include "traffic/WendmarTrafficLight.h"

namespace city {

class WendmarIntersection : public pf::Component {
    PF_COMPONENT(WendmarIntersection)
  public:
    enum class IntersectionSystem { SINGLE = 0, DUAL = 1 };

    bool m_automatic = true;  // false: one pass at start, then every light stays red
    IntersectionSystem m_intersectionSystem = IntersectionSystem::SINGLE;
    // Every light on this object and below it, collected at creation.
    std::vector<pf::Ref<WendmarTrafficLight>> m_lights;
    std::vector<pf::Ref<WendmarTrafficLight>> m_lightsA, m_lightsB;  // the dual system's groups
    bool m_lightsAGreen = true;                                      // dual: group A has the next green
    int m_lightIndex = 0;                                            // single: whose turn it is
    bool m_activateOnStart = true;
    bool m_active = false;
    float m_yellowDuration = 2;  // seconds
    float m_redDuration = 2;     // seconds, all red after yellow
    // The crossing nodes this intersection governs; each carries a bool field `m_waitAtNode`, set while
    // crossing is forbidden.
    std::vector<pf::Ref<pf::Component>> m_pedestrianNodes;
    float m_walkDuration = 6;           // seconds
    float m_dontWalkPercentage = 0.4f;  // share of the walk phase during which crossing is allowed
    int m_walkSequenceMax = 4;          // a walk phase follows every this many light steps
    int m_walkSequence = 0;             // light steps since the last walk phase

    static void reflect(pf::TypeBuilder<WendmarIntersection>& t) {
        t.PF_FIELD(m_automatic)
            .PF_FIELD(m_intersectionSystem)
            .PF_FIELD(m_lights)
            .PF_FIELD(m_lightsA)
            .PF_FIELD(m_lightsB)
            .PF_FIELD(m_lightsAGreen)
            .PF_FIELD(m_lightIndex)
            .PF_FIELD(m_activateOnStart)
            .PF_FIELD(m_active)
            .PF_FIELD(m_yellowDuration)
            .PF_FIELD(m_redDuration)
            .PF_FIELD(m_pedestrianNodes)
            .PF_FIELD(m_walkDuration)
            .PF_FIELD(m_dontWalkPercentage)
            .PF_FIELD(m_walkSequenceMax)
            .PF_FIELD(m_walkSequence)
            .PF_OP(FindAllLights)
            .PF_OP(Refresh)
            .PF_OP(ActivateLights)
            .PF_OP(Walk)
            .PF_OP(DontWalk);
    }

    void awake() override;
    void start() override;

    // Collects the lights of this object and its descendants, depth-first in pre-order.
    void FindAllLights();
    void Refresh();
    void ActivateLights();
    void Walk();
    void DontWalk();

    // The crossing nodes still in the scene; empty entries and destroyed nodes are left out.
    std::vector<pf::Component*> CrossingNodes() const;

  private:
    // Automatic: passes while `m_active` holds, a frame apart; else one pass, then `m_active` is cleared.
    pf::Routine Cycle(bool automatic);
    void countLightStep();
};

}  // namespace city

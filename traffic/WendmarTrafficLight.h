// One traffic light of an intersection: its status, which the AI cars' front brake triggers read (red and
// yellow stop them, green lets them go), and the lamp objects that show it. Only the owning intersection's
// cycle changes the status.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class WendmarIntersection;

class WendmarTrafficLight : public pf::Component {
    PF_COMPONENT(WendmarTrafficLight)
  public:
    enum class Status { GREEN = 0, YELLOW = 1, RED = 2 };

    Status m_status = Status::GREEN;
    // Seconds. In a dual intersection the group's first light sets the whole group's green.
    float m_greenDuration = 5;
    pf::Ref<pf::Object> m_lightRed, m_lightYellow, m_lightGreen;
    pf::Ref<pf::Object> m_lightRedArrow, m_lightYellowArrow, m_lightGreenArrow;
    // Found above the light in the hierarchy at creation when the scene leaves it unset.
    pf::Ref<WendmarIntersection> m_intersection;

    static void reflect(pf::TypeBuilder<WendmarTrafficLight>& t);

    void awake() override;
    void start() override;

    // Records the status and, when all three main lamps are set, shows only the status's lamp; with
    // `a_useLightArrows` the arrow lamps that are set follow the same way.
    void SetStatus(Status a_status, bool a_useLightArrows);
};

}  // namespace city

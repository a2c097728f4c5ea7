/*
 * Sets up a traffic light and switches its lamps. awake finds the owning intersection and puts the
 * arrow lamps on red, and start gives the pole a solid box. After that SetStatus is the one way
 * the lamps change here, with the main and arrow lamps going through the same helper.
 */
#include "traffic/WendmarTrafficLight.h"

#include <string>

#include "platform/physics/colliders.h"
#include "traffic/WendmarIntersection.h"

namespace city {

namespace {

// The pole's solid box, metres, in the pole object's own frame.
constexpr pf::Vec3 kPoleSize{0.79f, 10.37f, 0.54f};

// An unset lamp is skipped, which is what lets a light do without some or all arrow lamps.
void show(const pf::Ref<pf::Object>& lamp, bool on) {
    if (pf::Object* o = lamp.get()) o->setActive(on);
}

void showOnly(const pf::Ref<pf::Object>& red, const pf::Ref<pf::Object>& yellow,
              const pf::Ref<pf::Object>& green, WendmarTrafficLight::Status s) {
    show(red, s == WendmarTrafficLight::Status::RED);
    show(yellow, s == WendmarTrafficLight::Status::YELLOW);
    show(green, s == WendmarTrafficLight::Status::GREEN);
}

}  // namespace

void WendmarTrafficLight::reflect(pf::TypeBuilder<WendmarTrafficLight>& t) {
    t.PF_FIELD(m_status)
        .PF_FIELD(m_greenDuration)
        .PF_FIELD(m_lightRed)
        .PF_FIELD(m_lightYellow)
        .PF_FIELD(m_lightGreen)
        .PF_FIELD(m_lightRedArrow)
        .PF_FIELD(m_lightYellowArrow)
        .PF_FIELD(m_lightGreenArrow)
        .PF_FIELD(m_intersection);
}

void WendmarTrafficLight::awake() {
    if (!m_intersection) m_intersection = object().getComponentInParent<WendmarIntersection>();
    // SetStatus leaves the arrows alone unless asked to use them, so without that they stay on
    // this red.
    show(m_lightRedArrow, true);
    show(m_lightYellowArrow, false);
    show(m_lightGreenArrow, false);
}

void WendmarTrafficLight::start() {
    for (pf::Transform* child : transform().children()) {
        // Matches part of the name of a direct child, case included; renaming the pole object
        // leaves it without a collider.
        if (child->object().name().find("ChamferBox01") == std::string::npos) continue;
        auto* pole = child->object().addComponent<pf::BoxCollider>();
        if (!pole) continue;
        pole->center = pf::Vec3{};
        pole->size = kPoleSize;
    }
}

void WendmarTrafficLight::SetStatus(Status a_status, bool a_useLightArrows) {
    m_status = a_status;
    // A light missing a main lamp still tells the cars its status; its lamps stay as placed.
    if (!m_lightRed || !m_lightYellow || !m_lightGreen) return;
    showOnly(m_lightRed, m_lightYellow, m_lightGreen, a_status);
    if (a_useLightArrows) showOnly(m_lightRedArrow, m_lightYellowArrow, m_lightGreenArrow, a_status);
}

}  // namespace city

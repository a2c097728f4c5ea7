#include "traffic/WendmarIntersection.h"

#include <string>

#include "platform/base/log.h"
#include "platform/runtime/codec.h"

namespace city {

namespace {

using Status = WendmarTrafficLight::Status;
using Lights = std::vector<pf::Ref<WendmarTrafficLight>>;

void collectLights(pf::Transform& t, Lights& out) {
    for (WendmarTrafficLight* l : t.object().getComponents<WendmarTrafficLight>()) out.emplace_back(l);
    for (pf::Transform* child : t.children()) collectLights(*child, out);
}

void setAll(const Lights& group, Status s) {
    for (const auto& ref : group)
        if (WendmarTrafficLight* l = ref.get()) l->SetStatus(s, false);
}

// Empty entries are skipped, so a group's green comes from its first light still there.
WendmarTrafficLight* firstLight(const Lights& group) {
    for (const auto& ref : group)
        if (WendmarTrafficLight* l = ref.get()) return l;
    return nullptr;
}

// Crossing nodes are reached through their registered field, so any node type with the flag will do.
void setWaitFlag(pf::Component& node, bool wait) {
    const pf::FieldInfo* f = node.typeInfo().field("m_waitAtNode");
    if (!f || !f->read) {
        pf::logGuardOnce("crossing node " + node.typeInfo().name + " on " + node.object().name() +
                         " has no m_waitAtNode flag");
        return;
    }
    pf::ReadCtx ctx;
    if (!f->read(pf::Json(wait), static_cast<void*>(&node), ctx))
        pf::logGuardOnce("crossing node " + node.object().name() + ": m_waitAtNode is not a bool flag");
}

}  // namespace

void WendmarIntersection::awake() {
    FindAllLights();
}

void WendmarIntersection::FindAllLights() {
    m_lights.clear();
    collectLights(transform(), m_lights);
}

void WendmarIntersection::Refresh() {
    FindAllLights();
}

void WendmarIntersection::start() {
    // A negative index from the scene would never reach a light either.
    if (m_lightIndex < 0 || m_lightIndex >= static_cast<int>(m_lights.size())) m_lightIndex = 0;
    if (m_activateOnStart) ActivateLights();
}

void WendmarIntersection::ActivateLights() {
    if (m_active) return;
    m_active = true;
    startRoutine(Cycle(m_automatic), "LightCycle");
}

std::vector<pf::Component*> WendmarIntersection::CrossingNodes() const {
    std::vector<pf::Component*> out;
    for (const auto& ref : m_pedestrianNodes)
        if (pf::Component* n = ref.get()) out.push_back(n);
    return out;
}

void WendmarIntersection::Walk() {
    for (pf::Component* n : CrossingNodes()) setWaitFlag(*n, false);
}

void WendmarIntersection::DontWalk() {
    for (pf::Component* n : CrossingNodes()) setWaitFlag(*n, true);
}

void WendmarIntersection::countLightStep() {
    DontWalk();
    ++m_walkSequence;
    if (CrossingNodes().empty()) m_walkSequence = 0;
}

// One routine with every wait inline: a nested routine would resume its caller a frame late, and the
// phases would drift from their lengths.
pf::Routine WendmarIntersection::Cycle(bool automatic) {
    while (!automatic || m_active) {
        const bool dual = m_intersectionSystem == IntersectionSystem::DUAL;
        const bool stepped = dual || (m_lightIndex >= 0 && m_lightIndex < static_cast<int>(m_lights.size()));
        if (stepped) countLightStep();
        if (dual) {
            const Lights& green = m_lightsAGreen ? m_lightsA : m_lightsB;
            setAll(green, Status::GREEN);
            setAll(m_lightsAGreen ? m_lightsB : m_lightsA, Status::RED);
            // Empty entries are skipped: the group's green comes from its first light still there.
            if (WendmarTrafficLight* first = firstLight(green))
                co_await pf::waitSeconds(first->m_greenDuration);
            setAll(green, Status::YELLOW);
            co_await pf::waitSeconds(m_yellowDuration);
            setAll(green, Status::RED);
            co_await pf::waitSeconds(m_redDuration);
            m_lightsAGreen = !m_lightsAGreen;
        } else if (stepped) {
            setAll(m_lights, Status::RED);
            // Held by handle across the waits: the light may be destroyed or the list rebuilt meanwhile.
            const pf::Ref<WendmarTrafficLight> turn = m_lights[static_cast<size_t>(m_lightIndex)];
            if (WendmarTrafficLight* light = turn.get()) {
                light->SetStatus(Status::GREEN, false);
                co_await pf::waitSeconds(light->m_greenDuration);
                if (WendmarTrafficLight* l = turn.get()) l->SetStatus(Status::YELLOW, false);
                co_await pf::waitSeconds(m_yellowDuration);
                if (WendmarTrafficLight* l = turn.get()) l->SetStatus(Status::RED, false);
                co_await pf::waitSeconds(m_redDuration);
            } else {
                // A light destroyed since the list was made loses its turn; the others stay red through it.
                pf::logGuardOnce("intersection " + object().name() + ": light " +
                                 std::to_string(m_lightIndex) + " is gone");
            }
        }
        if (stepped && m_walkSequence >= m_walkSequenceMax && !CrossingNodes().empty()) {
            m_walkSequence = 0;
            Walk();
            co_await pf::waitSeconds(m_walkDuration * m_dontWalkPercentage);
            DontWalk();
            co_await pf::waitSeconds(m_walkDuration * (1 - m_dontWalkPercentage));
        }
        if (stepped && !dual && ++m_lightIndex >= static_cast<int>(m_lights.size())) m_lightIndex = 0;
        if (!automatic) break;
        co_await pf::nextFrame();
    }
    if (!automatic) m_active = false;
}

}  // namespace city

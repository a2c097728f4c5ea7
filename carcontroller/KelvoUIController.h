// An on-screen pedal or arrow of the retained UI: a pointer held down on it (or its bound desktop action)
// ramps `input` up, releasing ramps it down. Cars read `input`.
#pragma once

#include <string>

#include "platform/gui/ui.h"
#include "platform/runtime/object.h"

namespace city {

class KelvoUIController : public pf::Component, public pf::PointerHandler {
    PF_COMPONENT(KelvoUIController)
  public:
    float input = 0;        // 0..1
    float sensitivity = 3;  // change of `input` per second
    bool pressing = false;  // a pointer is down on it
    std::string action;     // bound input action that also holds it; empty: pointers only

    static void reflect(pf::TypeBuilder<KelvoUIController>& t);

    void update() override;
    void OnPointerDown(const pf::PointerEvent& e);
    void OnPointerUp(const pf::PointerEvent& e);
    void onPointerDown(const pf::PointerEvent& e) override { OnPointerDown(e); }
    void onPointerUp(const pf::PointerEvent& e) override { OnPointerUp(e); }
};

}  // namespace city

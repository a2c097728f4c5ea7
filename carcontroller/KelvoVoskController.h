// An on-screen pedal that learns whether it is held from the press message "OnPress" (true down, false
// up) instead of pointer events; otherwise as KelvoUIController.
#pragma once

#include <string>

#include "platform/runtime/object.h"

namespace city {

class KelvoVoskController : public pf::Component {
    PF_COMPONENT(KelvoVoskController)
  public:
    float input = 0;        // 0..1
    float sensitivity = 3;  // change of `input` per second
    bool pressing = false;  // the last press message said down
    std::string action;     // bound input action that also holds it; empty: messages only

    static void reflect(pf::TypeBuilder<KelvoVoskController>& t);

    void update() override;
    void OnPress(bool down);
};

}  // namespace city

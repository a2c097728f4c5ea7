// The scene's optional dashboard: its two needles, either retained-UI elements (`_UIType` 0) or plain
// objects, and the readings the driven car writes into it every frame.
#pragma once

#include "platform/gui/ui.h"
#include "platform/runtime/object.h"

namespace city {

class KelvoDashboardInputs : public pf::Component {
    PF_COMPONENT(KelvoDashboardInputs)
  public:
    int _UIType = 0;  // 0 retained-UI needles, 1 needle objects
    pf::Ref<pf::Object> RPMNeedle, KMHNeedle;
    pf::Ref<pf::RectTransform> RPMNeedleUI, KMHNeedleUI;  // set by GetNeedles for type 0
    pf::Ref<pf::Object> RPMNeedleVosk, KMHNeedleVosk;     // set by GetNeedles for other types
    float RPM = 0;
    float KMH = 0;   // the car's `speed`
    float Gear = 0;  // -1 reversing, else the gear index

    static void reflect(pf::TypeBuilder<KelvoDashboardInputs>& t);

    void GetNeedles();
};

}  // namespace city

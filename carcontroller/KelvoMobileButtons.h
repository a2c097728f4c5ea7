// The scene's holder of the on-screen pedal objects: every car-controller car takes its pedals from it
// at set-up. It hides its own object; the pedal objects stay wherever the scene put them. At wake it
// names the desktop action of each pedal that has none, so a key holds a pedal as a finger does.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class KelvoMobileButtons : public pf::Component {
    PF_COMPONENT(KelvoMobileButtons)
  public:
    // The holder while it exists; reads empty once it is gone (scene unload included).
    static pf::Ref<KelvoMobileButtons> singleton;

    // Objects carrying the pedal components (either kind); the boost object is optional.
    pf::Ref<pf::Object> gasButton, brakeButton, leftButton, rightButton, handbrakeButton, boostButton;

    static void reflect(pf::TypeBuilder<KelvoMobileButtons>& t);

    void awake() override;
    void onDestroy() override;
    // Steps the view of the driving camera rig, when the scene has one following a configured vehicle.
    void ChangeCamera();

  private:
    void nameActions();
};

}  // namespace city

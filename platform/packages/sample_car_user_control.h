// Keyboard input for the sample car: each frame while enabled it reads the axes "Horizontal" (steering)
// and "Vertical" (throttle and brake) and hands them to the SampleCarDrive on the same object.
#pragma once

#include "platform/runtime/object.h"

namespace pf {

class SampleCarUserControl : public Component {
    PF_COMPONENT(SampleCarUserControl)
  public:
    static void reflect(TypeBuilder<SampleCarUserControl>& t);
    void update() override;
    // Switched off, it lets go of the car: the last input would otherwise stay on the wheels.
    void onDisable() override;

  private:
    bool noDriveLogged_ = false;
};

}  // namespace pf

/*
 * Feeds the input axes to the drive once per frame. The drive is looked up anew on each update, so
 * one added later is picked up, and its absence is warned about only once.
 */
#include "platform/packages/sample_car_user_control.h"

#include "platform/base/log.h"
#include "platform/packages/sample_car_drive.h"
#include "platform/runtime/world.h"

namespace pf {

void SampleCarUserControl::reflect(TypeBuilder<SampleCarUserControl>&) {}

void SampleCarUserControl::update() {
    auto* drive = getComponent<SampleCarDrive>();
    if (!drive) {
        if (!noDriveLogged_) {
            logWarning("SampleCarUserControl on '" + object().name() + "' finds no SampleCarDrive");
            noDriveLogged_ = true;
        }
        return;
    }
    const Input& in = world().input();
    drive->Move(in.getAxis("Horizontal"), in.getAxis("Vertical"));
}

void SampleCarUserControl::onDisable() {
    // The drive may be absent here, and then there is nothing to let go of.
    if (auto* drive = getComponent<SampleCarDrive>()) drive->release();
}

}  // namespace pf

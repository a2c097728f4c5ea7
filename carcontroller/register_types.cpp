#include "carcontroller/register_types.h"

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoCreateAudioSource.h"
#include "carcontroller/KelvoDashboardInputs.h"
#include "carcontroller/KelvoMobileButtons.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "carcontroller/KelvoUIController.h"
#include "carcontroller/KelvoVoskController.h"
#include "carcontroller/KelvoWheelCollider.h"
#include "carcontroller/TerrainSurface.h"
#include "core/priorities.h"

namespace city {

void registerCarcontrollerTypes() {
    // A drive: it starts before the vehicle component on its object.
    pf::registerComponent<KelvoCarControllerV2>(priority::kDrive);
    pf::registerComponent<KelvoCreateAudioSource>();
    // The pedals are input: they ramp before the cars read them.
    pf::registerComponent<KelvoUIController>(priority::kInputHub);
    pf::registerComponent<KelvoVoskController>(priority::kInputHub);
    pf::registerComponent<KelvoMobileButtons>();
    pf::registerComponent<KelvoDashboardInputs>();
    pf::registerComponent<KelvoWheelCollider>();
    pf::registerComponent<KelvoSkidmarks>();
    pf::registerComponent<TerrainSurface>();
}

}  // namespace city

#include "carcontroller/register_types.h"

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "carcontroller/KelvoWheelCollider.h"
#include "carcontroller/TerrainSurface.h"
#include "core/priorities.h"

namespace city {

void registerCarcontrollerTypes() {
    // A drive: it starts before the vehicle component on its object.
    pf::registerComponent<KelvoCarControllerV2>(priority::kDrive);
    pf::registerComponent<KelvoWheelCollider>();
    pf::registerComponent<KelvoSkidmarks>();
    pf::registerComponent<TerrainSurface>();
}

}  // namespace city

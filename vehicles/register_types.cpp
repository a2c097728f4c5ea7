/*
 * Registers the vehicle component types with the runtime, each with a priority: sc_car2 takes the
 * drive priority, the others the default one. KelvoCarControllerV2, which findCarController looks
 * up by its type name, is not among them, so that lookup depends on a registration made elsewhere.
 */
#include "vehicles/register_types.h"

#include "core/priorities.h"
#include "vehicles/CarColorChager.h"
#include "vehicles/CarDamage.h"
#include "vehicles/CarDoor.h"
#include "vehicles/KelvoCarBraker.h"
#include "vehicles/SparksSinglton.h"
#include "vehicles/sc_SparksFriction.h"
#include "vehicles/sc_car2.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/sc_water_physic.h"

namespace city {

void registerVehiclesTypes() {
    pf::registerComponent<sc_car2>(priority::kDrive);
    pf::registerComponent<sc_vehicle>(priority::kDefault);
    pf::registerComponent<CarDoor>(priority::kDefault);
    pf::registerComponent<CarColorChager>(priority::kDefault);
    pf::registerComponent<CarDamage>(priority::kDefault);
    pf::registerComponent<SparksSinglton>(priority::kDefault);
    pf::registerComponent<sc_SparksFriction>(priority::kDefault);
    pf::registerComponent<sc_water_physic>(priority::kDefault);
    pf::registerComponent<KelvoCarBraker>(priority::kDefault);
}

}  // namespace city

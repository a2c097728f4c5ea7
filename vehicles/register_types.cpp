#include "vehicles/register_types.h"

#include "core/priorities.h"
#include "vehicles/sc_vehicle.h"

namespace city {

void registerVehiclesTypes() {
    pf::registerComponent<sc_vehicle>(priority::kDefault);
}

}  // namespace city

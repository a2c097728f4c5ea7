#include "traffic/register_types.h"

#include "core/priorities.h"
#include "traffic/WendmarIntersection.h"
#include "traffic/WendmarTrafficLight.h"

namespace city {

void registerTrafficTypes() {
    pf::registerComponent<WendmarIntersection>(priority::kDefault);
    pf::registerComponent<WendmarTrafficLight>(priority::kDefault);
}

}  // namespace city

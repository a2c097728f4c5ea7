/*
 * Makes the loading screen's component known to the runtime at default priority.
 */
#include "frontend/register_types.h"

#include "core/priorities.h"
#include "frontend/LoadingComponent.h"

namespace city {

void registerFrontendTypes() {
    pf::registerComponent<LoadingComponent>(priority::kDefault);
}

}  // namespace city

/*
 * Adds the smoke components and the ad placeholder to the shared game types, which are registered
 * first.
 */
#include "app/citygame/registration.h"

#include "app/citygame/ads_placeholder.h"
#include "app/citygame/smoke_components.h"
#include "app/registration/game_types.h"

namespace citygame {

void registerAllComponents() {
    city::registerGameTypes();
    registerSmokeComponents();
    pf::registerComponent<AdsPlaceholder>();
}

}  // namespace citygame

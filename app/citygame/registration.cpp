#include "app/citygame/registration.h"

#include "app/citygame/ads_placeholder.h"
#include "app/citygame/smoke_components.h"
#include "core/game_registration.h"

namespace citygame {

void registerAllComponents() {
    city::registerGameComponents();
    registerSmokeComponents();
    pf::registerComponent<AdsPlaceholder>();
}

}  // namespace citygame

#include "app/citygame/registration.h"

#include "app/citygame/ads_placeholder.h"
#include "app/citygame/smoke_components.h"
#include "core/game_registration.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/ui.h"
#include "platform/packages/registration.h"
#include "platform/physics/colliders.h"
#include "platform/render/registration.h"
#include "platform/services/nav_mesh_agent.h"

namespace citygame {

void registerAllComponents() {
    pf::registerPhysicsComponents();
    pf::registerRenderComponents();
    pf::registerAnimation();
    pf::registerAudioTypes();
    pf::registerGuiComponents();
    pf::registerNavigationComponents();
    pf::registerPackageComponents();
    registerSmokeComponents();
    pf::registerComponent<AdsPlaceholder>();
    city::registerGameComponents();
}

}  // namespace citygame

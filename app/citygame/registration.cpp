#include "app/citygame/registration.h"

#include "app/citygame/smoke_components.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/colliders.h"
#include "platform/render/registration.h"

namespace citygame {

void registerAllComponents() {
    pf::registerPhysicsComponents();
    pf::registerRenderComponents();
    pf::registerAnimation();
    pf::registerAudioTypes();
    registerSmokeComponents();
}

}  // namespace citygame

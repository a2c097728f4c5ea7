#include "app/citygame/registration.h"

#include "app/citygame/smoke_components.h"
#include "platform/physics/colliders.h"

namespace citygame {

void registerAllComponents() {
    pf::registerPhysicsComponents();
    registerSmokeComponents();
}

}  // namespace citygame

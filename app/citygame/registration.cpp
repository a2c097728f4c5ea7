#include "app/citygame/registration.h"

#include "app/citygame/smoke_components.h"

namespace citygame {

void registerAllComponents() {
    registerSmokeComponents();
}

}  // namespace citygame

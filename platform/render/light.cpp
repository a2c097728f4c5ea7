/*
 * Registers a light with its world's render system as it awakes.
 */
#include "platform/render/light.h"

#include "platform/render/render_system.h"

namespace pf {

void Light::awake() {
    RenderSystem::install(world()).addLight(*this);
}

}  // namespace pf

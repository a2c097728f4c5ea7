// Registers the render components (with their enum names for scene files) and the asset loaders for the
// kinds "texture", "material" and "mesh". Idempotent; call once at start, before loading a build list.
#pragma once

namespace pf {
void registerRenderComponents();
}

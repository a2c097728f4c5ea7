// Reads which ground textures lie under a point of the scene's terrain, for surfaces painted on it.
#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace pf {
class TerrainCollider;
class World;
}  // namespace pf

namespace city {

class TerrainSurface : public pf::Component {
    PF_COMPONENT(TerrainSurface)
  public:
    static void reflect(pf::TypeBuilder<TerrainSurface>&) {}

    // One weight per texture layer of the active terrain (the first one in the scene) at a world x, z;
    // empty without a terrain. The city's layers are asphalt, sand, grass.
    static std::vector<float> GetTextureMix(const pf::World& world, pf::Vec3 worldPos);
    // The same on a given terrain. A point off the terrain reads its nearest edge cell; a layer the map
    // does not hold reads 0.
    static std::vector<float> GetTextureMix(const pf::TerrainCollider& terrain, pf::Vec3 worldPos);
    // Entry `layer` of a mix, 0 when the mix has no such layer.
    static float weight(const std::vector<float>& mix, int layer);
};

}  // namespace city

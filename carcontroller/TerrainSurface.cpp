/*
 * Turns a world position into a cell of the terrain's alpha map and copies that cell's layer
 * weights out. The map is one flat array, row by row along z, with the weights of a cell side by
 * side. Height plays no part.
 */
#include "carcontroller/TerrainSurface.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/colliders.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

// The alpha-map cell along one axis, kept inside the map; a degenerate size or a non-finite point reads 0.
int cellIndex(float offset, float size, int cells) {
    if (cells <= 0 || !(size > 0)) return 0;
    // An offset of 250 on a side of 1000 with 512 cells gives cell 128.
    const float f = offset / size * static_cast<float>(cells);
    if (!std::isfinite(f)) return 0;
    // Clamped while still a float, because converting a value outside the range of int is
    // undefined.
    return static_cast<int>(std::clamp(f, 0.f, static_cast<float>(cells - 1)));
}

}  // namespace

std::vector<float> TerrainSurface::GetTextureMix(const pf::World& world, pf::Vec3 worldPos) {
    const pf::TerrainCollider* terrain = world.findObjectOfType<pf::TerrainCollider>();
    if (!terrain) return {};
    return GetTextureMix(*terrain, worldPos);
}

std::vector<float> TerrainSurface::GetTextureMix(const pf::TerrainCollider& terrain, pf::Vec3 worldPos) {
    const int layers = std::max(terrain.alphamapLayers, 0);
    // Sized by the layer count even when there is no map, so a caller gets zeros rather than a
    // shorter list.
    std::vector<float> mix(static_cast<size_t>(layers), 0.f);
    const int n = terrain.alphamapResolution;
    if (n <= 0) return mix;
    const pf::Vec3 origin = terrain.transform().position();
    const int x = cellIndex(worldPos.x - origin.x, terrain.size.x, n);
    const int z = cellIndex(worldPos.z - origin.z, terrain.size.z, n);
    // With 512 cells a side and 3 layers, x 3 and z 2 start at (2 * 512 + 3) * 3 = 3081.
    const size_t cell = (static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)) *
                        static_cast<size_t>(layers);
    for (size_t l = 0; l < mix.size(); ++l)
        if (cell + l < terrain.alphamaps.size()) mix[l] = terrain.alphamaps[cell + l];
    return mix;
}

float TerrainSurface::weight(const std::vector<float>& mix, int layer) {
    if (layer < 0 || static_cast<size_t>(layer) >= mix.size()) return 0;
    return mix[static_cast<size_t>(layer)];
}

}  // namespace city

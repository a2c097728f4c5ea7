// The texture weights under a point of a terrain, inside it, past its edges and with short maps.
#include "carcontroller/TerrainSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/colliders.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

// A 20 m square terrain from (-10, 0, -10) with 2 x 2 cells of three layers: asphalt, sand, grass, and a mix.
pf::TerrainCollider* tinyTerrain(pf::World& w) {
    pf::Object* o = w.createObject("Terrain");
    o->transform().setPosition({-10, 0, -10});
    auto* t = o->addComponent<pf::TerrainCollider>();
    t->resolution = 2;
    t->size = {20, 1, 20};
    t->heights = {0, 0, 0, 0};
    // Two cells over 20 m are 10 m wide, so the border between them runs through the origin on
    // both axes.
    t->alphamapResolution = 2;
    t->alphamapLayers = 3;
    // Rows follow z, cells in a row follow x, and a cell's layer weights lie side by side: cell x
    // 1, z 0 starts at (0 * 2 + 1) * 3 = 3.
    t->alphamaps = {
        1,    0,    0,     // x 0, z 0
        0,    1,    0,     // x 1, z 0
        0,    0,    1,     // x 0, z 1
        0.4f, 0.3f, 0.3f,  // x 1, z 1
    };
    return t;
}

// The cell comes from the offset to the terrain's corner: x 5, z -5 lies 15 m and 5 m in, which
// gives cell 1, 0, the sand. The height plays no part. At the far edge the same sum gives 2, one
// past the last cell, so the index has to be clamped.
TEST(TerrainSurface, ReadsTheCellUnderThePointAndClampsPastTheEdges) {
    test::GameWorld g;
    pf::TerrainCollider* t = tinyTerrain(g.world);
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        pf::Vec3 at;
        std::vector<float> mix;
    };
    const Case cases[] = {
        {"asphalt cell", {-5, 0, -5}, {1, 0, 0}},
        {"sand cell", {5, 3, -5}, {0, 1, 0}},
        {"grass cell", {-5, 0, 5}, {0, 0, 1}},
        {"mixed cell", {5, 0, 5}, {0.4f, 0.3f, 0.3f}},
        {"the far edge itself", {10, 0, 10}, {0.4f, 0.3f, 0.3f}},
        {"past the low x edge", {-50, 0, 5}, {0, 0, 1}},
        {"past the high x edge", {300, 0, -5}, {0, 1, 0}},
        {"past both low edges", {-1e9f, 0, -1e9f}, {1, 0, 0}},
        {"past both high edges", {1e9f, 0, 1e9f}, {0.4f, 0.3f, 0.3f}},
        {"not a number", {nan, 0, nan}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerrainSurface::GetTextureMix(*t, c.at), c.mix);
        // The overload taking a world has to find the collider itself and then give the same
        // weights.
        EXPECT_EQ(TerrainSurface::GetTextureMix(g.world, c.at), c.mix) << "the scene's terrain";
    }
}

TEST(TerrainSurface, AMissingLayerReadsZero) {
    test::GameWorld g;
    pf::TerrainCollider* t = tinyTerrain(g.world);
    t->alphamapLayers = 2;
    // At two values a cell, the cell at x 1, z 1 would start at index 6, just past the end, and
    // reads as zeros.
    t->alphamaps = {1, 0, 0, 1, 0.5f, 0.5f};  // three of the four cells
    EXPECT_EQ(TerrainSurface::GetTextureMix(*t, {5, 0, -5}), (std::vector<float>{0, 1}));
    EXPECT_EQ(TerrainSurface::GetTextureMix(*t, {5, 0, 5}), (std::vector<float>{0, 0})) << "beyond the data";
    const std::vector<float> mix = TerrainSurface::GetTextureMix(*t, {-5, 0, -5});
    EXPECT_FLOAT_EQ(TerrainSurface::weight(mix, 0), 1.f);
    EXPECT_FLOAT_EQ(TerrainSurface::weight(mix, 2), 0.f) << "no grass layer";
    EXPECT_FLOAT_EQ(TerrainSurface::weight(mix, -1), 0.f);

    // The length of the mix follows alphamapLayers even without a map: two zeros here, and an
    // empty mix once the layer count is 0.
    t->alphamapResolution = 0;
    EXPECT_EQ(TerrainSurface::GetTextureMix(*t, {5, 0, -5}), (std::vector<float>{0, 0})) << "no map";
    t->alphamapLayers = 0;
    EXPECT_TRUE(TerrainSurface::GetTextureMix(*t, {5, 0, -5}).empty());
}

TEST(TerrainSurface, WithoutATerrainTheMixIsEmpty) {
    test::GameWorld g;
    EXPECT_TRUE(TerrainSurface::GetTextureMix(g.world, {0, 0, 0}).empty());
}

}  // namespace
}  // namespace city

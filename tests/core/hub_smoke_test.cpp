/*
 * Checks that sc_game::find returns the hub component added to an object named "Game" in that
 * world.
 */
#include <gtest/gtest.h>

#include "core/sc_game.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

TEST(Hub, FoundByName) {
    test::GameWorld g;
    pf::Object* game = g.world.createObject("Game");
    auto* hub = game->addComponent<sc_game>();
    EXPECT_EQ(sc_game::find(g.world), hub);
}

}  // namespace
}  // namespace city

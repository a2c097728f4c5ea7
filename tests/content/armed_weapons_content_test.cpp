// The demo weapon table's projectiles as the game loads them: which template each armed entry fires, the
// shotguns' pellets and spread, the flamethrower's reach and rate, and the weapons on the shop counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/sc_weapon_info.h"
#include "missions/sc_buy_object.h"
#include "platform/scene/scene_io.h"
#include "tests/support/game_world.h"
#include "weapons/sc_bullet.h"

namespace city {
namespace {

// Checks the weapon table on the Game object of the City scene, which SetUp loads into a new world
// for each test. The tests read entries by index through a pointer into the component's own
// vector, and their loops start at 1 to pass over the unarmed entry 0. One test also builds copies
// of the projectile templates, and the last one follows the numbers on the scene's buy objects
// back into the same table.
const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";

// Positions in the weapon table. The num of a buy object is compared with the same numbers.
constexpr int kRpg = 13, kFlamethrower = 15, kShotgun = 22, kLauncher = 30, kPumpShotgun = 33;

class ArmedWeapons : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
        ASSERT_EQ(g.scenes->loadNow("City"), std::nullopt);
        pf::Object* game = g.world.find("Game");
        ASSERT_TRUE(game);
        // Points into the component instead of copying the table, so it holds only while the
        // loaded scene stays in g's world.
        table = &game->getComponent<sc_weapon_info>()->weapon;
        // entry() has no bounds check. The highest fixed index used here is 33, so this minimum
        // keeps each of them in range.
        ASSERT_GE(table->size(), 42u);
    }
    const ClassWeapon& entry(int i) const { return (*table)[static_cast<size_t>(i)]; }

    test::GameWorld g;
    const std::vector<ClassWeapon>* table = nullptr;
};

TEST_F(ArmedWeapons, EachEntryFiresItsProjectileTemplate) {
    const std::map<int, std::string> special = {
        {kRpg, "rocket"}, {kFlamethrower, "flame"}, {kLauncher, "launcher_grenade"}};
    for (size_t i = 1; i < table->size(); ++i) {
        const ClassWeapon& w = (*table)[i];
        SCOPED_TRACE(w._name);
        ASSERT_TRUE(w.bullet);
        auto it = special.find(static_cast<int>(i));
        // An entry missing from the map must fire the plain bullet: 13 finds "rocket", while 14 is
        // not found and expects "bullet".
        EXPECT_EQ(w.bullet->name(), it == special.end() ? "bullet" : it->second);
        EXPECT_GT(w.bullet_speed, 0);
    }
}

TEST_F(ArmedWeapons, TheProjectileTemplatesCarryTheirKindOfHit) {
    struct Case {
        int weapon;
        int type;
        bool rocket, gravity, explosion, fire;
    };
    const Case cases[] = {
        {1, 0, false, false, false, false},       {4, 0, false, false, false, false},
        {kRpg, 1, true, false, true, false},      {kFlamethrower, 2, false, false, false, true},
        {kLauncher, 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(entry(c.weapon)._name);
        pf::Object* shot = pf::instantiate(g.world, *entry(c.weapon).bullet.get());
        ASSERT_TRUE(shot);
        auto* b = shot->getComponent<sc_bullet>();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ(b->RPGBullet, c.rocket);
        EXPECT_EQ(b->use_gravity, c.gravity);
        EXPECT_EQ(static_cast<bool>(b->explosion), c.explosion);
        EXPECT_EQ(static_cast<bool>(b->fire), c.fire);
        if (c.explosion) {
            EXPECT_EQ(b->explosion->name(), "explosion_rocket");
        }
        if (c.fire) {
            EXPECT_EQ(b->fire->name(), "fire_patch");
        }
    }
}

TEST_F(ArmedWeapons, ShotgunsSpreadEightPelletsWiderThanAnyOtherGun) {
    float widest = 0;
    for (size_t i = 1; i < table->size(); ++i) {
        const ClassWeapon& w = (*table)[i];
        if (i == kShotgun || i == kPumpShotgun) continue;
        EXPECT_EQ(w.bullet_count, 1) << w._name;
        widest = std::max(widest, w.min_return);
    }
    for (int i : {kShotgun, kPumpShotgun}) {
        SCOPED_TRACE(entry(i)._name);
        EXPECT_EQ(entry(i).bullet_count, 8);
        // The narrowest shotgun spread is held against ten times the largest min_return of the
        // other guns: if that were 0.2, a shotgun would need more than 2.
        EXPECT_GT(entry(i).min_return, 10 * widest);
        EXPECT_GT(entry(i).max_return, entry(i).min_return);
    }
}

TEST_F(ArmedWeapons, TheFlamethrowerReachesLeastAndFiresFastest) {
    const ClassWeapon& flamer = entry(kFlamethrower);
    for (size_t i = 1; i < table->size(); ++i) {
        // The comparisons below are strict, so the flamethrower would fail against itself.
        if (i == kFlamethrower) continue;
        SCOPED_TRACE((*table)[i]._name);
        EXPECT_LT(flamer.range, (*table)[i].range);
        // A smaller fire_rate counts as faster firing.
        EXPECT_LT(flamer.fire_rate, (*table)[i].fire_rate);
    }
}

TEST_F(ArmedWeapons, TheCounterSellsAPistolARifleAShotgunTheLauncherAndTheRpg) {
    std::set<int> sold;
    // Requiring num above 0 leaves out the unarmed entry, and the set folds items that sell the
    // same weapon.
    for (sc_buy_object* item : g.world.findObjectsOfType<sc_buy_object>())
        if (item->num > 0 && item->price > 0) sold.insert(item->num);
    auto sells = [&](auto pred) {
        for (int n : sold)
            if (pred(entry(n))) return true;
        return false;
    };
    EXPECT_TRUE(sells([](const ClassWeapon& w) { return w.type == 1; })) << "a pistol";
    // The bullet_count condition keeps a weapon with eight pellets from passing as the rifle.
    EXPECT_TRUE(sells([](const ClassWeapon& w) { return w.type == 2 && w.bullet_count == 1; })) << "a rifle";
    EXPECT_TRUE(sells([](const ClassWeapon& w) { return w.bullet_count == 8; })) << "a shotgun";
    EXPECT_TRUE(sold.count(kLauncher));
    EXPECT_TRUE(sold.count(kRpg));
}

}  // namespace
}  // namespace city

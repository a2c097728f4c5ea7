/*
 * Checks the life of a money pickup, from lying in the world to paying the player or vanishing.
 * Most tests put a pickup and the player at chosen distances, run frames, then compare the
 * controller's cash with the amount expected. A weak reference to the pickup tells whether it
 * still exists, since payment and expiry both remove it. The last test follows the whole path from
 * a person dropping his money to the player collecting it.
 */
#include "missions/sc_money.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sc_game.h"
#include "platform/audio/audio_clip.h"
#include "platform/physics/rigidbody.h"
#include "player/sc_player.h"
#include "tests/characters/man_world.h"
#include "tests/core/hub_scene.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

// "Game" with the hub (its money sound) and the player controller, the player's character at the origin.
struct MoneyWorld : test::GameWorld {
    sc_player* ctl = nullptr;
    pf::Object* player = nullptr;

    MoneyWorld() {
        pf::Object* game = world.createObject("Game");
        // The clip is 80 silent samples at 8000 a second, 10 ms long.
        game->addComponent<sc_game>()->sound_effect.push_back(
            {pf::AudioClip::create("money", std::vector<float>(80, 0.f), 1, 8000)});
        ctl = game->addComponent<sc_player>();
        player = world.createObject("player");
        ctl->player = player;
    }

    // Returns a Ref and not a raw pointer because the pickup destroys itself; the Ref then tests
    // false, where a pointer would dangle.
    pf::Ref<sc_money> cash(int amount, pf::Vec3 at) {
        pf::Object* o = world.createObject("pickup_money");
        o->transform().setPosition(at);
        auto* m = o->addComponent<sc_money>();
        m->money = amount;
        return m;
    }
};

TEST(MoneyPickup, PaysItsAmountPlusUpToAThirdOnceWhenThePlayerComesNear) {
    struct Case {
        int money;
        int low, high;  // the payment lies in [low, high]
    };
    // The bonus is a whole number from 0 up to, but not including, money / 3 in integer division.
    // For 100 that is 33, so 0 to 32 and at most 132; for 30 it is 10, so at most 39. For 2 the
    // third is 0 and for 3 the sole bonus is 0, so both pay exactly their amount.
    for (const Case& c : {Case{100, 100, 132}, Case{2, 2, 2}, Case{3, 3, 3}, Case{30, 30, 39}}) {
        SCOPED_TRACE(c.money);
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            MoneyWorld w;
            w.world.random().setSeed(seed);
            // Three metres from the player at the origin, out of reach, so these frames let the
            // pickup find the controller without paying.
            pf::Ref<sc_money> m = w.cash(c.money, {3, 0, 0});
            w.frames(5);
            ASSERT_TRUE(m);
            EXPECT_EQ(w.ctl->money, 0);
            EXPECT_EQ(m->player_sc.get(), w.ctl);
            w.player->transform().setPosition({2.05f, 0, 0});  // 0.95 m
            w.frames(1);
            EXPECT_FALSE(m);
            const int paid = w.ctl->money;
            EXPECT_GE(paid, c.low);
            EXPECT_LE(paid, c.high);
            // The new total is also written to prefs in the same frame.
            EXPECT_EQ(w.prefs->getInt("money2"), paid);
            // More frames with the player still on the spot must not pay a second time.
            w.frames(5);
            EXPECT_EQ(w.ctl->money, paid);
        }
    }
}

TEST(MoneyPickup, OneMetreAwayIsNotNearEnough) {
    MoneyWorld w;
    // Exactly 1 m, which pins the limit as strict: the player has to be closer than this.
    pf::Ref<sc_money> m = w.cash(100, {1.f, 0, 0});
    w.frames(10);
    EXPECT_TRUE(m);
    EXPECT_EQ(w.ctl->money, 0);
}

TEST(MoneyPickup, GoneAfterTwentySecondsUntouched) {
    MoneyWorld w;
    pf::Ref<sc_money> m = w.cash(100, {10, 0, 0});
    for (int i = 0; i < 995; ++i) w.world.frame(0.02f);  // 19.9 s
    EXPECT_TRUE(m);
    // 1005 frames of 0.02 s make 20.1 s, just past the limit.
    for (int i = 0; i < 10; ++i) w.world.frame(0.02f);
    EXPECT_FALSE(m);
    EXPECT_EQ(w.ctl->money, 0);
}

TEST(MoneyPickup, TheBaseAmountSpreadsOverTheWholeRange) {
    // Over many pickups of 9 the bonus takes each value 0, 1 and 2.
    std::vector<bool> seen(3, false);
    MoneyWorld w;
    w.frames(1);  // the controller reads its cash
    // If the three values are equally likely, one given value stays unseen in 40 draws with a
    // chance of (2/3)^40, about one in ten million.
    for (int i = 0; i < 40; ++i) {
        const int before = w.ctl->money;
        // The player steps away before the new pickup appears at the origin, so it starts out of
        // reach and pays on his return.
        w.player->transform().setPosition({50, 0, 0});
        w.cash(9, {0, 0, 0});
        w.frames(1);
        w.player->transform().setPosition({0, 0, 0});
        w.frames(1);
        const int bonus = w.ctl->money - before - 9;
        // These stop the test before a bonus outside 0 to 2 could index past the end of seen.
        ASSERT_GE(bonus, 0);
        ASSERT_LE(bonus, 2);
        seen[static_cast<size_t>(bonus)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(MoneyPickup, WithoutAPlayerControllerNobodyIsPaid) {
    // A bare world with no sc_player, so the pickup finds nobody and simply stays.
    test::GameWorld g;
    pf::Object* o = g.world.createObject("pickup_money");
    auto* m = o->addComponent<sc_money>();
    pf::Ref<sc_money> ref = m;
    g.frames(10);
    EXPECT_TRUE(ref);
    EXPECT_FALSE(m->player_sc);
}

TEST(MoneyPickup, APersonsDropCarriesHisMoneyAndPaysThePlayer) {
    test::ManWorld w;
    auto* ctl = static_cast<pf::Component*>(w.hub)->object().addComponent<sc_player>();
    w.hub->money_ob = test::makeTemplate(w, "cash", R"([{"id": 1, "name": "cash", "components": [
        {"type": "Rigidbody", "fields": {"mass": 0.2}},
        {"type": "BoxCollider", "fields": {"size": [0.3, 0.15, 0.2]}},
        {"type": "sc_money"}]}])");
    test::ManWorld::PersonOptions o;
    o.player = true;
    // 30 m from the origin, to keep him out of reach while the cash drops and settles.
    o.position = {-30, 0, 0};
    sc_man* player = w.person("player", o);
    ctl->player = &player->object();
    sc_man* victim = w.person("victim");
    // Set before CreateMoney, which passes this amount on to the dropped purse.
    victim->money = 70;
    victim->CreateMoney();
    pf::Object* cash = w.world.find("cash");
    ASSERT_NE(cash, nullptr);
    auto* purse = cash->getComponent<sc_money>();
    ASSERT_NE(purse, nullptr);
    EXPECT_EQ(purse->money, 70);
    pf::Ref<sc_money> ref = purse;
    w.frames(60);  // it falls and lies on the ground
    ASSERT_TRUE(ref);
    EXPECT_LT(cash->transform().position().y, 0.3f);
    player->transform().setPosition(cash->transform().position());
    w.frames(2);
    EXPECT_FALSE(ref);
    EXPECT_GE(ctl->money, 70);
    // 70 / 3 is 23 in integers, so the largest bonus is 22.
    EXPECT_LE(ctl->money, 70 + 22);
}

}  // namespace
}  // namespace city

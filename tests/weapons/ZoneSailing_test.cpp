/*
 * Checks a pay zone from both sides: what it offers when the player walks in, and what the player
 * controller does with that offer. The zone writes its price and bribe flag into the controller
 * and shows a button; the buyHeal input then spends money on health or on clearing the wanted
 * state. Tests change the scene, call begin(), and only then move bodies, because the zone records
 * the trader's place at the start.
 */
#include "weapons/ZoneSailing.h"

#include <gtest/gtest.h>

#include "platform/physics/rigidbody.h"
#include "tests/player/player_scene.h"

namespace city {
namespace {

// The player controller's scene with ground, the player's body and capsule, and a pay zone around the
// origin with a trader in it. The player starts 20 m away.
struct ZoneScene : test::PlayerScene {
    ZoneSailing* zone = nullptr;
    pf::Object* trader = nullptr;
    Button* button = nullptr;

    // Ground top lies at y = 0, and the zone box reaches 3 m from the origin in x and z, so a
    // player at x = 20 starts well outside it. The long recovery time keeps health from rising by
    // itself, which would blur the healing checks.
    explicit ZoneScene(int cost = 100, bool corrupt = false) {
        pf::Object* ground = world.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<pf::BoxCollider>()->size = {200, 1, 200};

        body->transform().setPosition({20, 0, 0});
        auto* rb = body->addComponent<pf::Rigidbody>();
        rb->mass = 70;
        rb->constraints = pf::kFreezeRotation;
        auto* capsule = body->addComponent<pf::CapsuleCollider>();
        capsule->center = {0, 1, 0};
        capsule->radius = 0.3f;
        man->player = true;
        man->player_sc = ctl;
        man->TimeForHPRecovery = 1000;

        pf::Object* pay = world.createObject("buyHealButton", &hud->transform());
        button = pay->addComponent<Button>();
        // Hidden by hand, so a visible button can only come from the zone.
        pay->setActive(false);

        trader = world.createObject("Trader");
        trader->transform().setPosition({1, 0, 1});
        // Kinematic, so gravity and contacts leave the trader where the tests put it.
        trader->addComponent<pf::Rigidbody>()->isKinematic = true;
        trader->addComponent<pf::BoxCollider>()->center = {0, 0.5f, 0};

        pf::Object* o = world.createObject("PayZone");
        o->setLayer(pf::kIgnoreRaycastLayer);
        auto* box = o->addComponent<pf::BoxCollider>();
        box->isTrigger = true;
        box->center = {0, 1, 0};
        box->size = {6, 2, 6};
        zone = o->addComponent<ZoneSailing>();
        zone->ButtonSail = button;
        zone->TraderHotdogs = trader;
        zone->CostZone = cost;
        zone->CorruptCop = corrupt;
    }

    // Jumps to the centre of the zone; the frames that follow give physics time to report the
    // trigger contact.
    void enter() {
        body->transform().setPosition({0, 0, 0});
        frames(3);
    }
    void leave() {
        body->transform().setPosition({20, 0, 0});
        frames(3);
    }
    // Reads the button's own flag, so the state of its hud parent does not matter.
    bool buttonShown() const { return button->object().activeSelf(); }
};

TEST(PayZone, OffersItsPriceAndButtonOnlyWhileThePlayerOnFootIsInside) {
    ZoneScene s(100, true);
    s.begin();
    EXPECT_FALSE(s.buttonShown());
    // The trader's position is already stored once begin() returns; later moves are judged against
    // it.
    EXPECT_FLOAT_EQ(s.zone->positionTraderHotdogs.x, 1);
    s.enter();
    EXPECT_TRUE(s.buttonShown());
    EXPECT_EQ(s.ctl->CostZone, 100);
    EXPECT_TRUE(s.ctl->CorruptCop);
    s.leave();
    EXPECT_FALSE(s.buttonShown());
    EXPECT_EQ(s.ctl->CostZone, 0);
    EXPECT_TRUE(s.ctl->CorruptCop);  // kept
}

// The price is 100, so 99 buys nothing, 100 leaves 0, and 250 leaves 150. Healing goes to the full
// 100, not by a fixed amount.
TEST(PayZone, HealsWithEnoughMoneyOnly) {
    struct Case {
        const char* name;
        int money;
        int expected_money;
        int expected_health;
    };
    for (const Case& c : {Case{"too little money", 99, 99, 40}, Case{"just enough", 100, 0, 100},
                          Case{"plenty", 250, 150, 100}}) {
        SCOPED_TRACE(c.name);
        ZoneScene s(100, false);
        // The balance must be in the preferences before begin(), since the controller takes its
        // money from there.
        s.prefs->setInt("money2", c.money);
        s.begin();
        s.enter();
        s.man->health = 40;
        s.frameWith(&InputManager::buyHeal);
        EXPECT_EQ(s.ctl->money, c.expected_money);
        EXPECT_EQ(s.man->health, c.expected_health);
    }
}

TEST(PayZone, CorruptCopClearsTheWantedStateForItsPrice) {
    ZoneScene s(100, true);
    s.prefs->setInt("money2", 300);
    s.begin();
    s.enter();
    s.man->wanted_score = 250;
    s.man->danger = true;
    s.man->health = 40;
    s.frameWith(&InputManager::buyHeal);
    EXPECT_EQ(s.ctl->money, 200);
    EXPECT_FLOAT_EQ(s.man->wanted_score, 0);
    EXPECT_FALSE(s.man->danger);
    EXPECT_EQ(s.man->health, 40);  // a bribe heals nobody
}

TEST(PayZone, ByCarOrWithTheTraderMovedShowsNothing) {
    struct Case {
        const char* name;
        bool inVehicle;
        pf::Vec3 traderMove;
        bool shown;
    };
    // The permitted shift lies between 0.9 and 1.5 m along an axis, and height does not count.
    // Moved 1.5 m in x, the trader stands at x = 2.5, still within the box, so it is the shift
    // that withdraws the offer.
    const Case cases[] = {
        {"on foot", false, {}, true},
        {"by car", true, {}, false},
        {"trader 1.5 m away in x", false, {1.5f, 0, 0}, false},
        {"trader 1.5 m away in z", false, {0, 0, -1.5f}, false},
        {"trader 0.9 m away", false, {0.9f, 0, 0.9f}, true},
        {"trader lifted 3 m", false, {0, 3, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneScene s;
        s.begin();
        if (c.inVehicle) s.man->vehicle = s.world.createObject("car");
        // Moved after begin(); earlier, the new place would be recorded as the trader's own and no
        // shift would be seen.
        s.trader->transform().setPosition(s.trader->transform().position() + c.traderMove);
        s.enter();
        EXPECT_EQ(s.buttonShown(), c.shown);
        EXPECT_EQ(s.ctl->CostZone, c.shown ? 100 : 0);
    }
}

TEST(PayZone, TheTraderItselfOpensNothing) {
    ZoneScene s;
    s.begin();
    // The trader walks out and back in (a kinematic body counts for triggers).
    s.trader->transform().setPosition({15, 0, 0});
    // Frames run between the two moves so that the exit and the re-entry are separate events.
    s.frames(3);
    s.trader->transform().setPosition({1, 0, 1});
    s.frames(3);
    EXPECT_FALSE(s.buttonShown());
    EXPECT_EQ(s.ctl->CostZone, 0);
}

}  // namespace
}  // namespace city

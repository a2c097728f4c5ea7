// The player controller: start, money, the pay-service zone, LateStart, followers and the aim assist's
// choice of target.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/runtime/world.h"
#include "tests/player/player_scene.h"

namespace city {
namespace {

using test::PlayerScene;

TEST(PlayerStart, CashComesFromTheStoreAndAnAbsentKeyMeansZero) {
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::optional<int>, int>>{{{}, 0}, {250, 250}}) {
        PlayerScene s;
        // The store is filled before the first frame, since the controller reads its cash when it
        // starts.
        if (stored) s.prefs->setInt("money2", *stored);
        s.frames(1);
        EXPECT_EQ(s.ctl->money, expected) << "stored " << stored.value_or(-1);
    }
}

TEST(PlayerStart, FindsTheSceneAndMarksThePlayersCharacter) {
    PlayerScene s;
    s.frames(1);
    EXPECT_EQ(s.ctl->mobile_input.get(), s.hud);
    EXPECT_EQ(s.ctl->input_man_sc.get(), s.input);
    EXPECT_EQ(s.ctl->game_sc.get(), s.hub);
    EXPECT_EQ(s.ctl->man_script.get(), s.man);
    EXPECT_EQ(s.ctl->weapon_script.get(), s.weapons);
    EXPECT_EQ(s.ctl->_camera.get(), s.rig);
    EXPECT_EQ(s.ctl->camera_children.get(), s.child);
    EXPECT_EQ(s.ctl->camera_transform.get(), s.main);
    EXPECT_EQ(s.ctl->script_cam.get(), s.cam);
    EXPECT_TRUE(s.man->player);
    EXPECT_EQ(s.cam->target.get(), s.body);
    EXPECT_FALSE(s.followers->enabled());  // the empty followers list is hidden
}

// 100 - 300 gives -200: a cost larger than the cash is booked in full and leaves a debt, with no
// stop at zero.
TEST(PlayerMoney, MoneyAddIsSignedUnclampedAndStored) {
    struct Case {
        int start, amount, expected;
    };
    for (const Case& c : {Case{100, 50, 150}, Case{100, -300, -200}, Case{200, -300, -100}, Case{0, 0, 0}}) {
        PlayerScene s;
        s.prefs->setInt("money2", c.start);
        s.frames(1);
        s.ctl->MoneyAdd(c.amount);
        EXPECT_EQ(s.ctl->money, c.expected);
        // The default 12345 matches no expected balance, so a value that was never stored cannot
        // pass by accident.
        EXPECT_EQ(s.prefs->getInt("money2", 12345), c.expected);
        EXPECT_EQ(s.ctl->add_money, c.amount);
    }
}

TEST(PlayerMoney, EveryChangePlaysTheMoneySoundAtTheController) {
    PlayerScene s;
    // A place away from the origin, so that a sound played at the default position would be
    // noticed.
    s.game->transform().setPosition({3, 0, 4});
    s.frames(1);
    // Drops whatever was recorded during the start, so the count below covers the two changes
    // alone.
    s.audio().clearRecords();
    s.ctl->MoneyAdd(10);
    s.ctl->MoneyAdd(-5);
    const auto shots = s.audio().records(pf::AudioEvent::PointOneShot);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].clip, "money");
    EXPECT_EQ(shots[0].position, pf::Vec3(3, 0, 4));
    EXPECT_FLOAT_EQ(shots[0].volume, 1.f);
}

// Cash arrives here by two routes: a message sent by name, and `money_bonus`, which the controller
// collects during its frame and sets back to 0. The last frame shows that the bonus is paid once:
// 100 + 40 stays at 140.
TEST(PlayerMoney, TheMessageAndTheHubBonusCreditTheCash) {
    PlayerScene s;
    s.frames(1);
    EXPECT_TRUE(s.game->sendMessage("MoneyAdd", 100));
    EXPECT_EQ(s.ctl->money, 100);
    s.input->money_bonus = 40;
    s.frames(1);
    EXPECT_EQ(s.ctl->money, 140);
    EXPECT_EQ(s.input->money_bonus, 0);
    s.frames(1);
    EXPECT_EQ(s.ctl->money, 140);
}

TEST(PlayerMoney, TheRightControlCashKeyWorksOnlyInDeveloperMode) {
    for (bool dev : {true, false}) {
        PlayerScene s;
        s.world.developerMode = dev;
        s.frames(1);
        // The key is down for one frame and up for the next. The total is 2000 after both, so the
        // release pays nothing.
        s.world.input().keyDown(pf::Key::RightCtrl);
        s.frames(1);
        s.world.input().keyUp(pf::Key::RightCtrl);
        s.frames(1);
        EXPECT_EQ(s.ctl->money, dev ? 2000 : 0) << "developer mode " << dev;
    }
}

TEST(PlayerPayZone, HealsOrBuysOffTheWantedLevelOnlyWhenItAppliesAndIsPaid) {
    struct Case {
        const char* name;
        int money, cost, health;
        float wanted;
        bool corrupt;
        int expected_money, expected_health;
        float expected_wanted;
    };
    // An ordinary zone sells health up to 100; a corrupt cop sells only the wanted level. Money is
    // taken only when something is bought: 100 - 30 = 70 in the two rows that succeed, and an
    // unchanged balance when there is nothing to buy or the cash is below the cost.
    const Case cases[] = {
        {"heals", 100, 30, 40, 0, false, 70, 100, 0},
        {"full health, not wanted", 100, 30, 100, 0, false, 100, 100, 0},
        {"corrupt cop clears the wanted level", 100, 30, 100, 250, true, 70, 100, 0},
        {"corrupt cop does not heal", 100, 30, 40, 0, true, 100, 40, 0},
        {"too little cash", 20, 30, 40, 250, false, 20, 40, 250},
        {"too little cash at a corrupt cop", 20, 30, 100, 250, true, 20, 100, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerScene s;
        s.prefs->setInt("money2", c.money);
        pf::Object* cop = s.person("cop", {0, 0, 10});
        s.hub->man = {cop};
        s.man->TimeForHPRecovery = 1000;  // no recovery during the test
        s.frames(1);
        s.man->health = c.health;
        s.man->wanted_score = c.wanted;
        s.man->danger = c.wanted > 0;
        // The cop starts out hunting the player, so the test can tell whether buying off the
        // wanted level also calls him off.
        cop->getComponent<sc_man>()->enemy = s.body;
        s.ctl->CostZone = c.cost;
        s.ctl->CorruptCop = c.corrupt;
        s.frameWith(&InputManager::buyHeal);
        EXPECT_EQ(s.ctl->money, c.expected_money);
        EXPECT_EQ(s.man->health, c.expected_health);
        EXPECT_FLOAT_EQ(s.man->wanted_score, c.expected_wanted);
        // True only for the row in which a wanted level was bought off. With a score of 0 from the
        // start nothing is cleared, so the cop keeps his enemy even though the expected score is
        // 0.
        const bool cleared = c.expected_wanted == 0 && c.wanted > 0;
        EXPECT_EQ(s.man->danger, !cleared && c.wanted > 0);
        EXPECT_EQ(cop->getComponent<sc_man>()->enemy.get(), cleared ? nullptr : s.body);
    }
}

TEST(PlayerLateStart, GivesBackStoredClipsToTheSlotOfEachWeapon) {
    PlayerScene s;
    // Weapon 2 comes twice. The second time it gets no new slot, and its 7 clips must go to slot
    // 1, found by weapon number; written to the last slot they would replace the 5 of weapon 3.
    s.ctl->weapon = {2, 3, 1, 2};
    s.prefs->setInt("weapon_2", 7);
    s.prefs->setInt("weapon_3", 5);  // given after the first 2, so the last slot when 2 comes again
    s.frames(3);                     // LateStart runs 0.01 s after start
    const std::vector<ClassWeapon>& slots = s.weapons->weapon;
    ASSERT_EQ(slots.size(), 3u);  // unarmed, 2, 3; weapon 1 has nothing stored
    EXPECT_EQ(slots[0].index, 0);
    EXPECT_EQ(slots[1].index, 2);
    EXPECT_EQ(slots[1].clips, 7);
    EXPECT_EQ(slots[2].index, 3);
    EXPECT_EQ(slots[2].clips, 5);
    // Receiving weapons does not draw one: the player stays on the unarmed slot.
    EXPECT_EQ(s.weapons->weapon_index, 0);
}

// The result 0 has two meanings: the slot of the unarmed entry, and "not found", as for 9. A
// caller cannot tell them apart from the return value alone. With number 3 in slots 1 and 2, the
// first one wins.
TEST(PlayerGetWeapon, FirstSlotOfTheNumberOrZero) {
    PlayerScene s;
    s.setSlots({test::tableEntry(0, 0, 0, 0), test::tableEntry(3, 1, 1, 1), test::tableEntry(3, 1, 1, 1)}, 0);
    EXPECT_EQ(s.ctl->GetWeapon(3), 0);  // before start the controller knows no weapon set
    s.begin();
    s.setSlots({test::tableEntry(0, 0, 0, 0), test::tableEntry(3, 1, 1, 1), test::tableEntry(3, 1, 1, 1)}, 0);
    EXPECT_EQ(s.ctl->GetWeapon(3), 1);
    EXPECT_EQ(s.ctl->GetWeapon(0), 0);
    EXPECT_EQ(s.ctl->GetWeapon(9), 0);
}

// ---- followers ----

struct BandScene : PlayerScene {
    std::vector<pf::Object*> members;
    BandScene() {
        frames(1);
        for (int i = 0; i < 6; ++i) {
            members.push_back(person("follower " + std::to_string(i), {static_cast<float>(i), 0, 5}));
            sc_man* m = members.back()->getComponent<sc_man>();
            // Cleared here so that a later true can only come from the controller letting the
            // follower go.
            m->dellete = false;
            // The members get 10, 20, up to 60, so each price text shows which follower stands at
            // that place in the list.
            m->health = m->health_100 = 10 * (i + 1);
        }
    }
};

// Six are offered and the sixth is turned away; it does not push out an earlier one. The widget's
// horizontal scale equals the number of followers listed.
TEST(PlayerBand, AtMostFiveFollowersAreListed) {
    BandScene s;
    for (pf::Object* m : s.members) s.ctl->AddBand(m, true);
    ASSERT_EQ(s.ctl->band.size(), 5u);
    EXPECT_EQ(s.ctl->band[4].get(), s.members[4]);
    EXPECT_TRUE(s.followers->enabled());
    EXPECT_FLOAT_EQ(s.followers->scale.x, 5);
    EXPECT_EQ(s.followers->objects.size(), 5u);
    EXPECT_EQ(s.followers->price, (std::vector<std::string>{"10%", "20%", "30%", "40%", "50%"}));
}

TEST(PlayerBand, RemovingAFollowerFreesItForTheCleanUpAndHidesAnEmptyList) {
    BandScene s;
    s.ctl->AddBand(s.members[0], true);
    s.ctl->AddBand(s.members[1], true);
    // The list closes up: the prices "10%" and "20%" become "20%" alone, and the scale shrinks to
    // 1 with it.
    s.ctl->AddBand(s.members[0], false);
    EXPECT_TRUE(s.members[0]->getComponent<sc_man>()->dellete);
    EXPECT_FALSE(s.members[1]->getComponent<sc_man>()->dellete);
    ASSERT_EQ(s.ctl->band.size(), 1u);
    EXPECT_EQ(s.followers->price, std::vector<std::string>{"20%"});
    EXPECT_FLOAT_EQ(s.followers->scale.x, 1);
    s.ctl->AddBand(s.members[1], false);
    EXPECT_TRUE(s.ctl->band.empty());
    EXPECT_FALSE(s.followers->enabled());
}

// The list holds members 0 to 3. In the first frame member 0 is refreshed to 55, and the dead
// member 1 at index 1 is removed, which moves the destroyed member 2 to index 1. The pass goes on
// at index 2, so that gap survives until the second frame, and the size goes from 4 to 3 to 2.
TEST(PlayerBand, TheFrameRefreshesHealthAndDropsTheDeadAndTheMissing) {
    BandScene s;
    for (int i = 0; i < 4; ++i) s.ctl->AddBand(s.members[i], true);
    sc_man* first = s.members[0]->getComponent<sc_man>();
    first->health = first->health_100 = 55;
    s.members[1]->getComponent<sc_man>()->death = true;
    s.world.destroy(s.members[2]);
    s.frames(1);
    // The dead follower leaves; the missing one moved into its place and is looked at next frame.
    ASSERT_EQ(s.ctl->band.size(), 3u);
    // A follower dropped because of death is released for the clean-up just like one removed
    // through `AddBand`.
    EXPECT_TRUE(s.members[1]->getComponent<sc_man>()->dellete);
    EXPECT_EQ(s.followers->price[0], "55%");
    s.frames(1);
    ASSERT_EQ(s.ctl->band.size(), 2u);
    EXPECT_EQ(s.ctl->band[0].get(), s.members[0]);
    EXPECT_EQ(s.ctl->band[1].get(), s.members[3]);
    EXPECT_EQ(s.followers->price, (std::vector<std::string>{"55%", "40%"}));
}

// The band itself must not depend on the widget that shows it: a follower is still added, and
// still dropped after his death, without an error in the log.
TEST(PlayerBand, AMissingListWidgetIsSkipped) {
    PlayerScene s(false);
    pf::LogCapture log;
    s.frames(2);
    pf::Object* m = s.person("follower", {0, 0, 5});
    s.ctl->AddBand(m, true);
    EXPECT_EQ(s.ctl->band.size(), 1u);
    m->getComponent<sc_man>()->death = true;
    s.frames(1);
    EXPECT_TRUE(s.ctl->band.empty());
    EXPECT_FALSE(log.contains(pf::LogLevel::Error, ""));
}

// ---- aim assist: the choice ----

struct AimScene : PlayerScene {
    AimScene() {
        begin();
        // `Aim()` chooses nobody while fire is off, so every aim test would pass or fail for the
        // wrong reason without this.
        ctl->fire = true;
    }
    // A person whose aim point lies `yaw` degrees to the right of the view and `pitch` degrees below it,
    // 10 m from the pitch pivot.
    pf::Object* at(const std::string& name, float yaw, float pitch = 0) {
        const pf::Vec3 dir = pf::Quat::euler(pitch, yaw, 0) * pf::Vec3::forward();
        const pf::Vec3 aim = child->transform().position() + dir * 10.f;
        // The aim point of a person lies 1.5 m above his position, so the object is placed that
        // much lower to bring the point onto the wanted direction.
        pf::Object* o = person(name, aim - pf::Vec3{0, 1.5f, 0});
        // Candidates come from the hub's list, so a person who is only created would not be
        // considered.
        hub->man.push_back(o);
        return o;
    }
};

// Offsets count by size, not sign: -2 degrees beats 4. The other two fall outside the window.
TEST(PlayerAim, PicksTheSmallestHorizontalOffsetInsideFiveDegrees) {
    AimScene s;
    s.at("far", 4);
    pf::Object* near = s.at("near", -2);
    s.at("edge", 5);
    s.at("behind", 180);
    s.ctl->Aim();
    EXPECT_EQ(s.ctl->enemy.get(), near);
}

TEST(PlayerAim, FiveDegreesExactlyIsOutsideAndThePlayerIsNeverATarget) {
    AimScene s;
    s.at("edge", 5);
    s.hub->man.push_back(s.body);
    // The player's own aim point is put straight ahead, at an offset of 0. He would win over
    // everyone if he were not excluded, so a null result proves both halves of the test's name.
    s.body->transform().setPosition(s.child->transform().position() + pf::Vec3{0, -1.5f, 10});
    s.ctl->Aim();
    EXPECT_EQ(s.ctl->enemy.get(), nullptr);
}

TEST(PlayerAim, TheVerticalWindowIsWideOnlyWithBareHands) {
    struct Case {
        int slot;
        float pitch;
        bool picked;
    };
    // Slot 0 is bare hands: 20 degrees is accepted and 31 is not. With the weapon in slot 1, 4 is
    // accepted and 10 is not. The yaw of 1 degree stays well inside the horizontal window, so the
    // pitch alone decides.
    for (const Case& c : {Case{0, 20, true}, Case{0, 31, false}, Case{1, 4, true}, Case{1, 10, false}}) {
        AimScene s;
        s.setSlots({test::tableEntry(0, 0, 0, 0), test::tableEntry(1, 12, 2, 2)}, c.slot);
        pf::Object* p = s.at("p", 1, c.pitch);
        s.ctl->Aim();
        EXPECT_EQ(s.ctl->enemy.get(), c.picked ? p : nullptr) << "slot " << c.slot << ", pitch " << c.pitch;
    }
}

TEST(PlayerAim, TheDeadAndTheIdleAreNotChosenAndTheChoiceRepeats) {
    AimScene s;
    pf::Object* p = s.at("p", 1);
    p->getComponent<sc_man>()->health = 0;
    s.ctl->Aim();
    EXPECT_EQ(s.ctl->enemy.get(), nullptr);
    // One point of health makes the person eligible again, which leaves the released fire as the
    // only reason for an empty choice.
    p->getComponent<sc_man>()->health = 1;
    s.ctl->fire = false;
    s.ctl->Aim();
    EXPECT_EQ(s.ctl->enemy.get(), nullptr);
    // A repeat stays pending even after a call that chose nobody, so a target can be found later
    // without anyone calling `Aim()` again.
    EXPECT_TRUE(s.ctl->isInvoking("Aim"));
}

}  // namespace
}  // namespace city

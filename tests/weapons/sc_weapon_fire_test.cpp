/*
 * Drives the weapon set of a person through shots, reloads, magazine changes and grenade throws,
 * mostly one simulated frame at a time, and checks what each frame leaves behind. A test arms a
 * fighter, writes the fields of the set or its selected slot, raises the trigger and runs frames,
 * or calls the shot, reload or throw directly. Results are read from slot counters, projectiles in
 * the world, animator flags, recorded sounds, stored preferences and captured log lines. Arming
 * has to come before the selected slot is touched, and loops that rearm the same person must empty
 * the set first. The last test loads scenes instead of using the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "characters/sc_bot.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/physics/rigidbody.h"
#include "tests/core/hub_scene.h"
#include "tests/support/temp_dir.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_weapon.h"

namespace city {
namespace {

using test::expectNear;

// With this step a rate turns into a frame count that can be worked out by hand: 0.25 s needs
// three frames, because two reach only 0.2 s.
constexpr float kFrame = 0.1f;  // seconds

// The one layer holds nothing but an idle state, so tests that need a throw animation force its
// state and time on layer 4 through debugSetState.
std::shared_ptr<pf::AnimatorController> fighterController() {
    pf::AnimatorControllerDef d;
    d.parameters = {{"weapon", pf::AnimParamType::Int},  {"aim_ver", pf::AnimParamType::Float},
                    {"fire", pf::AnimParamType::Bool},   {"shot", pf::AnimParamType::Bool},
                    {"reload", pf::AnimParamType::Bool}, {"grenade", pf::AnimParamType::Bool}};
    d.layers = {{.name = "base", .states = {{.name = "idle", .loop = true}}}};
    std::string error;
    auto c = pf::AnimatorController::create(d, error);
    // This is EXPECT and not ASSERT because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(c) << error;
    return c;
}

// The hub with a table of the unarmed entry, a pistol (1), a shotgun (2) and a rifle (3), a projectile
// template and a grenade template, and one person with a right hand, an animator and a weapon set. The
// person's own character step is switched off so that its state is what a test writes.
class FireTest : public ::testing::Test {
  protected:
    // The templates come first because the hub callback hands them to the hub and the weapon
    // table, and the person comes last so that the hub exists before it. Resetting the once-only
    // log lets a message that an earlier test triggered be counted again here.
    void SetUp() override {
        pf::resetLogOnce();
        pf::TemplateRef holder = test::makeTemplate(g, "weapon_holder", R"([
            {"id": 1, "name": "weapon_holder"},
            {"id": 2, "name": "create_point", "parent": 1}])");
        // The shoot point sits half a unit ahead of the model's root, so a projectile that started
        // at the root instead would fail the position check.
        pf::TemplateRef model = test::makeTemplate(g, "gun_model", R"([
            {"id": 1, "name": "gun_model"},
            {"id": 2, "name": "shoot_point", "parent": 1, "position": [0, 0, 0.5]},
            {"id": 3, "name": "muzzle_flash", "parent": 1}])");
        bullet = test::makeTemplate(g, "bullet", R"([
            {"id": 1, "name": "bullet", "components": [{"type": "sc_bullet"}]}])");
        pf::TemplateRef grenadeTemplate = test::makeTemplate(g, "hand_grenade", R"([
            {"id": 1, "name": "hand_grenade", "components": [{"type": "Rigidbody", "fields": {"mass": 1}}]}])");
        shot = test::makeClip("shot");
        h = test::makeHub(g, [&](test::Hub& hh) {
            hh.hub->weapon_ob = holder;
            hh.hub->grenade = {grenadeTemplate};
            ClassWeapon unarmed;
            // An entry's position equals its index field, which lets a test name a weapon by one
            // number. The default-built entry at 0 has no model and stands for empty hands.
            hh.table->weapon = {unarmed, gun(1, model, 1, 0.25f), gun(2, model, 8, 0.8f),
                                gun(3, model, 1, 0.1f)};
        });
        person = makeFighter("man", {10, 0, 0});
    }

    // Magazine and reserve start at 10 bullets and 3 clips, the numbers the later counts are
    // worked from. Spread is left at its defaults, because tests that need it write it on the set
    // itself.
    ClassWeapon gun(int index, const pf::TemplateRef& model, int bulletCount, float rate) {
        ClassWeapon w;
        w.index = index;
        w.prefab = model;
        w.bullet = bullet;
        w.bullet_count = bulletCount;
        w.fire_rate = rate;
        w.type = index;
        w.bullets = 10;
        w.clips = 3;
        w.max_bullets = 10;
        w.max_clips = 1;
        w.power = 25;
        w.force = 7;
        w.bullet_speed = 300;
        w.sound_shoot = shot;
        return w;
    }

    // The pointers are plain views of objects that the world owns, so a Fighter must not be used
    // after its object is destroyed.
    struct Fighter {
        pf::Object* object = nullptr;
        sc_man* man = nullptr;
        sc_weapon* set = nullptr;
        pf::Animator* animator = nullptr;
    };

    // The hand, controller and reload sound are in place before any frame runs for this person, so
    // the set's start already finds them.
    Fighter makeFighter(const std::string& name, pf::Vec3 at) {
        Fighter f;
        f.object = test::makePoint(g, name, at);
        pf::Object* hand = g.world.createObject("hand", &f.object->transform());
        hand->transform().setLocalPosition({0.3f, 1.4f, 0});
        f.man = f.object->addComponent<sc_man>();
        f.man->hand_r = hand;
        f.man->setEnabled(false);
        f.animator = f.object->addComponent<pf::Animator>();
        f.animator->controller.ptr = controller;
        f.set = f.object->addComponent<sc_weapon>();
        f.set->sound_reload = test::makeClip("reload");
        return f;
    }

    // Starts everything, gives the unarmed entry and `index`, and selects the new slot.
    void arm(Fighter& f, int index) {
        // The frame lets the set start, which creates its weapon holder, before any model has to
        // be attached to it.
        g.frames(1, kFrame);
        f.set->WeaponGive(0);
        f.set->WeaponGive(index);
        // Picking the last slot works for any table index, but only if the weapon was really
        // appended. Giving a weapon that is already owned adds clips to the old slot instead.
        f.set->WeaponSelect(static_cast<int>(f.set->weapon.size()) - 1);
    }

    // Returns the live slot, so writes change the set. The reference must not be kept across a
    // give or a clear, which can move or remove the element, and weapon_index must point at an
    // existing slot.
    ClassWeapon& slot(const Fighter& f) { return f.set->weapon[static_cast<size_t>(f.set->weapon_index)]; }

    std::vector<sc_bullet*> projectiles() { return g.world.findObjectsOfType<sc_bullet>(); }

    // Counts over the whole life of the test's world, so a test with several cases has to compare
    // the count before and after.
    int plays(const std::string& clip) {
        int n = 0;
        for (auto& r : test::audioRecords(g).records(pf::AudioEvent::PointOneShot))
            if (r.clip == clip) ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the world, being declared first, outlives the
    // controller, template and clip references below it.
    test::GameWorld g;
    std::shared_ptr<pf::AnimatorController> controller = fighterController();
    pf::TemplateRef bullet;
    pf::AudioClipRef shot;
    test::Hub h;
    Fighter person;
};

// A cycle lasts until the summed frame time reaches the rate. At 0.35 s that takes four frames,
// giving shots on frames 1, 5 and 9; at 0.15 s it takes two. A rate of zero ends within its own
// frame and so fires on every one.
TEST_F(FireTest, AHeldTriggerFiresAfterTheRateRoundedUpToWholeFrames) {
    struct Case {
        float rate;
        std::vector<int> shotFrames;  // of the first nine frames, counted from 1
    };
    const std::vector<Case> cases = {
        {0.25f, {1, 4, 7}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0.05f, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0.15f, {1, 3, 5, 7, 9}},
        {0.35f, {1, 5, 9}},
    };
    arm(person, 3);
    sc_weapon& set = *person.set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The previous case can stop in the middle of a cycle, so trigger, cycle flag and timer
        // are cleared to make frame 1 a fresh start.
        set.fire = false;
        set.shoot = false;
        set.fire_timer = 0;
        slot(person).fire_rate = c.rate;
        // A hundred bullets outlast nine shots, so no reload can break the rhythm being measured.
        slot(person).bullets = 100;
        std::vector<int> fired;
        for (int frame = 1; frame <= 9; ++frame) {
            const int before = slot(person).bullets;
            // The end of a cycle clears the trigger, so a held trigger has to be modelled by
            // raising it again before every frame.
            set.fire = true;
            g.frames(1, kFrame);
            if (slot(person).bullets < before) fired.push_back(frame);
            // A frame may use one bullet at most, even when the rate is shorter than the frame:
            // 0.05 s still gives one shot per 0.1 s, not two.
            EXPECT_GE(before - slot(person).bullets, 0);
            EXPECT_LE(before - slot(person).bullets, 1);
        }
        EXPECT_EQ(fired, c.shotFrames);
    }
}

// After the first frame the timer holds 0.1 s. Two more frames bring it to 0.3 s, past the rate of
// 0.25 s, so flag, timer and trigger all reset and the count stays at 9.
TEST_F(FireTest, ACycleEndsWithoutAShotAndClearsTheTrigger) {
    arm(person, 1);  // rate 0.25
    sc_weapon& set = *person.set;
    set.fire = true;
    g.frames(1, kFrame);
    EXPECT_TRUE(set.shoot);
    EXPECT_NEAR(set.fire_timer, 0.1f, 1e-6f);
    EXPECT_EQ(slot(person).bullets, 9);
    g.frames(2, kFrame);  // the driver let go: the cycle still runs out
    EXPECT_FALSE(set.fire);
    EXPECT_FALSE(set.shoot);
    EXPECT_EQ(set.fire_timer, 0);
    EXPECT_EQ(slot(person).bullets, 9);
    // Three further frames would be enough for another cycle, so an unchanged count shows that the
    // trigger really was dropped.
    g.frames(3, kFrame);
    EXPECT_EQ(slot(person).bullets, 9);
}

TEST_F(FireTest, SpreadGrowsByItsStepPerShotUpToOneStepAboveTheMaximumAndRecoversPerFrame) {
    arm(person, 3);
    sc_weapon& set = *person.set;
    // These go on the set and not on the slot, because selecting a weapon has already copied the
    // slot's spread values over, and another selection would overwrite them.
    set._return = 0.4f;
    set.max_return = 1;
    set.min_return = 0.2f;
    set.recovery_return = 0.1f;
    set.now_return = 0.2f;
    // The step is added only while the spread is below the maximum: 0.2 + 0.4 = 0.6, then 1.0, and
    // the third shot adds nothing because 1.0 has reached the limit.
    const std::vector<float> afterShots = {0.6f, 1.0f, 1.0f};
    for (float expected : afterShots) {
        set.Shoot();
        EXPECT_NEAR(set.now_return, expected, 1e-5f);
    }
    // From 0.9 the full step still applies and gives 1.3. The limit is tested before adding and
    // the sum is not clamped afterwards.
    set.now_return = 0.9f;
    set.Shoot();  // below the maximum: the step is added whole
    EXPECT_NEAR(set.now_return, 1.3f, 1e-5f);

    // Recovery: once per frame, not scaled by the frame time, and never below the resting spread.
    const std::vector<std::pair<float, float>> frames = {{1.f / 60, 1.2f}, {0.5f, 1.1f}, {0.1f, 1.0f}};
    for (auto [dt, expected] : frames) {
        g.frames(1, dt);
        EXPECT_NEAR(set.now_return, expected, 1e-5f);
    }
    // A whole step from 0.25 would give 0.15, so this frame shows the clamp to 0.2 and the next
    // shows that the value stays there.
    set.now_return = 0.25f;
    g.frames(1, kFrame);
    EXPECT_FLOAT_EQ(set.now_return, 0.2f);
    g.frames(1, kFrame);
    EXPECT_FLOAT_EQ(set.now_return, 0.2f);
}

TEST_F(FireTest, WithoutSpreadTheProjectileLeavesTheShootPointStraightAtTheTarget) {
    arm(person, 3);
    sc_weapon& set = *person.set;
    // Spread is this value multiplied by metkost, so zero here removes all randomness and the
    // direction can be compared exactly.
    set.now_return = 0;
    set.min_return = 0;
    set.metkost = 1;
    set.target_pos = {4, 6, 30};
    pf::Object* enemy = g.world.createObject("enemy");
    set.target = enemy;
    set.Shoot();
    auto shots = projectiles();
    // Fatal, because the lines below index the first element. No frame runs between the shot and
    // the checks, so the projectile has not moved from its starting point.
    ASSERT_EQ(shots.size(), 1u);
    const pf::Vec3 from = set.shoot_point->transform().position();
    pf::Transform& t = shots[0]->transform();
    expectNear(t.position(), from);
    const pf::Vec3 aim = (set.target_pos - from).normalized();
    expectNear(t.forward(), aim);
    // The handed-over fields.
    sc_bullet& b = *shots[0];
    EXPECT_EQ(b.root.get(), person.object);
    EXPECT_EQ(b.power, 25);
    EXPECT_EQ(b._speed, 300);
    EXPECT_EQ(b.force, 7.f);
    EXPECT_EQ(b.game_sc.get(), h.hub);
    EXPECT_EQ(b.target.get(), enemy);
    EXPECT_EQ(slot(person).bullets, 9);
    EXPECT_EQ(plays("shot"), 1);
}

TEST_F(FireTest, SpreadTurnsEachProjectileWithinATenthOfADegreePerUnit) {
    arm(person, 3);
    sc_weapon& set = *person.set;
    set.now_return = 2;
    set.metkost = 3;  // s = 6: up to 0.6 degrees each way
    // The target lies straight along +z from the shoot point, so the unturned direction is exactly
    // the aim vector used below.
    set.target_pos = set.shoot_point->transform().position() + pf::Vec3{0, 0, 100};
    // Forty random draws from one call make it very unlikely that a too wide spread slips through
    // or that none of them turns visibly.
    slot(person).bullet_count = 40;
    set.Shoot();
    auto shots = projectiles();
    ASSERT_EQ(shots.size(), 40u);
    bool anyTurned = false;
    const pf::Vec3 aim{0, 0, 1};
    for (sc_bullet* b : shots) {
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN, hence the clamp.
        const float angle =
            std::acos(std::clamp(pf::dot(b->transform().forward(), aim), -1.f, 1.f)) * 180 / 3.14159265f;
        // Each of two axes may turn by up to 0.6 degrees, so the combined angle can reach 0.6
        // times the square root of 2, about 0.85 degrees.
        EXPECT_LE(angle, 0.6f * std::sqrt(2.f) + 1e-3f);
        if (angle > 0.01f) anyTurned = true;
    }
    // The upper bound alone would also hold if spread were ignored, so at least one projectile
    // must visibly leave the aim line.
    EXPECT_TRUE(anyTurned);
}

// Bullets and sounds are counted per shot, not per projectile: the shotgun goes from 10 to 9 with
// one sound while eight projectiles appear.
TEST_F(FireTest, OneShotOfEightProjectilesTakesOneBullet) {
    arm(person, 2);
    person.set->target_pos = {0, 0, 50};
    person.set->fire = true;
    g.frames(1, kFrame);
    EXPECT_EQ(projectiles().size(), 8u);
    EXPECT_EQ(slot(person).bullets, 9);
    EXPECT_EQ(plays("shot"), 1);
}

// The frame is shortened to 20 ms so that the flash can be seen on and then off. Four frames make
// 80 ms, still inside the rifle's 100 ms cycle, so no second shot can light it again.
TEST_F(FireTest, TheMuzzleFlashShowsForAShotAndHidesAfterFiftyMilliseconds) {
    arm(person, 3);
    sc_weapon& set = *person.set;
    ASSERT_TRUE(set.muzzle_flash);
    EXPECT_FALSE(set.muzzle_flash->activeSelf());
    set.fire = true;
    g.frames(1, 0.02f);
    EXPECT_TRUE(set.muzzle_flash->activeSelf());
    EXPECT_TRUE(person.animator->getBool("shot"));
    g.frames(3, 0.02f);
    EXPECT_FALSE(set.muzzle_flash->activeSelf());
    EXPECT_FALSE(person.animator->getBool("shot"));
}

TEST_F(FireTest, AShotWithoutATemplateOrShootPointFiresNothingAndSaysSoOnce) {
    struct Case {
        bool noTemplate;
        const char* message;
    };
    const std::vector<Case> cases = {{true, "no projectile template"}, {false, "no child \"shoot_point\""}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.message);
        Fighter f = makeFighter("gunner" + std::to_string(i), {0, 0, 5.f * static_cast<float>(i)});
        arm(f, 3);
        // A zero rate lets a cycle begin and end in the same frame, so each of the three frames
        // makes its own attempt to shoot.
        slot(f).fire_rate = 0;
        if (c.noTemplate)
            slot(f).bullet = {};
        else
            f.set->shoot_point = nullptr;
        // Capture starts after arming, so only messages from the shots are counted. Three frames
        // and one direct call make four failed attempts for a single line.
        pf::LogCapture log;
        for (int frame = 0; frame < 3; ++frame) {
            f.set->fire = true;
            g.frames(1, kFrame);
            EXPECT_FALSE(f.set->fire);  // the cycle still ends
        }
        f.set->Shoot();
        EXPECT_TRUE(projectiles().empty());
        EXPECT_EQ(log.count(c.message), 1);
    }
}

// A reload needs at least one clip in reserve; zero and negative counts are both refused. It takes
// one clip and fills the magazine to its maximum, so 4 bullets and 3 clips become 10 and 2. The
// remaining clips are written to the preferences for the player only.
TEST_F(FireTest, ReloadFillsTheMagazineFromAStoredClipAndStoresThePlayersCount) {
    struct Case {
        bool player;
        int clips;
        bool reloads;
        int bulletsAfter, clipsAfter;
    };
    const std::vector<Case> cases = {
        {true, 3, true, 10, 2},    {false, 3, true, 10, 2},
        {true, 1, true, 10, 0},    {true, 0, false, 3, 0},  // the trigger's one shot, and no refill
        {false, -1, false, 3, -1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        Fighter f = makeFighter("fighter" + std::to_string(i), {0, 0, static_cast<float>(i) * 5});
        f.man->player = c.player;
        arm(f, 1);
        // The cases share one key, so it is removed to let hasKey show whether this case wrote it.
        g.world.prefs().deleteKey("weapon_1");
        slot(f).clips = c.clips;
        slot(f).bullets = 4;
        const int reloadSounds = plays("reload");
        f.set->Reload();
        EXPECT_EQ(f.set->reload, c.reloads);
        EXPECT_EQ(f.animator->getBool("reload"), c.reloads);
        EXPECT_EQ(plays("reload") - reloadSounds, c.reloads ? 1 : 0);
        // The trigger is raised during the reload. Finishing the reload drops the request, which
        // is why the magazine reads 10 and not 9; where no reload runs, the same trigger takes the
        // count from 4 to 3.
        f.set->fire = true;
        g.frames(34, kFrame);
        EXPECT_EQ(f.set->reload, c.reloads);  // 3.4 s in
        // The two checks bracket the reload time: still running after 3.4 s and over by 3.6 s,
        // without depending on the exact frame where it ends.
        g.frames(2, kFrame);
        EXPECT_FALSE(f.set->reload);
        EXPECT_FALSE(f.animator->getBool("reload"));
        EXPECT_EQ(slot(f).bullets, c.bulletsAfter);
        EXPECT_EQ(slot(f).clips, c.clipsAfter);
        const bool stored = c.player && c.reloads;
        EXPECT_EQ(g.world.prefs().hasKey("weapon_1"), stored);
        if (stored) {
            EXPECT_EQ(g.world.prefs().getInt("weapon_1"), c.clipsAfter);
        }
        g.world.destroy(f.object);
        g.frames(1, kFrame);
    }
}

// Without a reload in progress the call returns false before touching anything. A stray call
// therefore costs no clip and does not cancel a pending trigger.
TEST_F(FireTest, ReloadAfterWithoutAReloadRunningDoesNothing) {
    arm(person, 1);
    slot(person).bullets = 2;
    person.set->fire = true;
    EXPECT_FALSE(person.set->ReloadAfter());
    EXPECT_EQ(slot(person).bullets, 2);
    EXPECT_EQ(slot(person).clips, 3);
    EXPECT_TRUE(person.set->fire);
}

// With an empty magazine the trigger starts no cycle. If clips remain, a reload begins, and its
// end fills the magazine and clears the request; with none left, the request just stays pending.
TEST_F(FireTest, AnEmptyMagazineReloadsItselfWhenClipsRemainAndTheRequestWaits) {
    struct Case {
        int clips;
        bool reloads;
    };
    for (const Case c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.clips);
        arm(person, 1);
        sc_weapon& set = *person.set;
        slot(person).bullets = 0;
        slot(person).clips = c.clips;
        set.fire = true;
        g.frames(1, kFrame);
        EXPECT_EQ(set.reload, c.reloads);
        EXPECT_FALSE(set.shoot);
        EXPECT_TRUE(set.fire);  // pending, no shot
        EXPECT_TRUE(projectiles().empty());
        g.frames(36, kFrame);
        EXPECT_FALSE(set.reload);
        EXPECT_EQ(set.fire, !c.reloads);
        EXPECT_EQ(slot(person).bullets, c.reloads ? 10 : 0);
        EXPECT_EQ(slot(person).clips, c.reloads ? c.clips - 1 : 0);
        set.fire = false;
        // The next arm must append fresh slots, because giving an owned weapon would only add
        // clips. Its first frame runs while weapon_index still points into the emptied list, which
        // the set's step has to tolerate.
        person.set->weapon.clear();
    }
}

// Values 0 and 1 of can_doing allow shots and reloads, while 2 and above block both. Spread
// recovery and the end of a running throw must happen before that check or apart from it.
TEST_F(FireTest, ABusyPersonNeitherFiresNorReloadsButItsSpreadRecoversAndItsThrowEnds) {
    struct Case {
        int canDoing;
        bool fires;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false}}) {
        SCOPED_TRACE(c.canDoing);
        arm(person, 1);
        sc_weapon& set = *person.set;
        // A busy person would refuse the throw, so it is started in the free state and the value
        // under test is set afterwards.
        person.man->can_doing = 0;
        set.Grenade(0);
        person.man->can_doing = c.canDoing;
        // A time of 0.9 is past the point where a throw ends, so one frame is enough to finish it.
        person.animator->debugSetState(4, "Grenade", 0.9f);
        set.now_return = 1;
        set.min_return = 0;
        set.recovery_return = 0.25f;
        set.fire = true;
        g.frames(1, kFrame);
        EXPECT_EQ(slot(person).bullets, c.fires ? 9 : 10);
        EXPECT_NEAR(set.now_return, 0.75f, 1e-6f);
        EXPECT_FALSE(set.grenade);

        // An empty magazine without a trigger tests the second gate: a free person starts
        // reloading unasked, a busy one does not.
        slot(person).bullets = 0;
        set.fire = false;
        set.shoot = false;
        g.frames(1, kFrame);
        EXPECT_EQ(set.reload, c.fires);
        // Ends the reload at once instead of running it out. Left running, it would make the next
        // arm's selection be refused.
        set.ReloadAfter();
        person.set->weapon.clear();
        person.animator->debugClearState(4);
    }
}

// Only a person with the bot component and no clips left changes weapon, going to slot 1, the
// first armed one. With a clip in reserve the bot stays on slot 3, as do a person without the
// component and the player.
TEST_F(FireTest, AnNpcShotDryFallsBackToItsFirstSlotAndThePlayerKeepsHis) {
    struct Case {
        bool bot;
        bool player;
        int clips;
        int slotAfter;
    };
    const std::vector<Case> cases = {
        {true, false, 0, 1},
        {true, false, 1, 3},
        {false, false, 0, 3},
        {false, true, 0, 3},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        Fighter f = makeFighter("shooter" + std::to_string(i), {0, 0, -5.f * static_cast<float>(i)});
        f.man->player = c.player;
        if (c.bot) f.object->addComponent<sc_bot>();
        g.frames(1, kFrame);
        f.set->WeaponGive(0);
        f.set->WeaponGive(1);
        f.set->WeaponGive(2);
        f.set->WeaponGive(3);
        f.set->WeaponSelect(3);
        slot(f).bullets = 1;
        slot(f).clips = c.clips;
        // Two frames per cycle separate the last shot from the end of its cycle, so the test can
        // show that the switch waits for the latter.
        slot(f).fire_rate = 0.15f;  // two frames
        f.set->fire = true;
        g.frames(1, kFrame);  // the last shot
        EXPECT_EQ(f.set->weapon_index, 3);
        g.frames(1, kFrame);  // its time ends
        EXPECT_EQ(f.set->weapon_index, c.slotAfter);
        g.world.destroy(f.object);
        g.frames(1, kFrame);
    }
}

TEST_F(FireTest, ThePlayersCrosshairHidesOnTheUnarmedSlotAndShowsOnAnArmedOne) {
    // The crosshair is found by names below the player's mobile_input object, so these two
    // children must be called GUI and cross.
    pf::Object* hud = g.world.createObject("hud_root");
    pf::Object* gui = g.world.createObject("GUI", &hud->transform());
    pf::Object* cross = g.world.createObject("cross", &gui->transform());
    Fighter player = makeFighter("hero", {0, 0, 0});
    player.man->player = true;
    player.man->player_sc = h.controller;
    g.frames(1, kFrame);
    EXPECT_FALSE(player.set->cross_button);  // looked for every frame until found
    // Supplied only after a frame has already looked in vain, which proves that the lookup is
    // repeated and not tied to the set's start.
    h.controller->mobile_input = hud;
    player.set->WeaponGive(0);
    player.set->WeaponGive(1);
    player.set->WeaponSelect(0);
    g.frames(1, kFrame);
    EXPECT_EQ(player.set->cross_button.get(), cross);
    EXPECT_FALSE(cross->activeSelf());
    player.set->WeaponSelect(1);
    g.frames(1, kFrame);
    EXPECT_TRUE(cross->activeSelf());
    player.set->WeaponSelect(0);
    g.frames(1, kFrame);
    EXPECT_FALSE(cross->activeSelf());

    // Not the player's: an NPC never looks it up.
    person.man->player_sc = h.controller;
    g.frames(1, kFrame);
    EXPECT_FALSE(person.set->cross_button);
}

TEST_F(FireTest, TheThrowReleasesItsGrenadeAfterFourTenthsAndEndsAfterEightTenths) {
    arm(person, 1);
    sc_weapon& set = *person.set;
    person.object->transform().setEulerAngles({0, 90, 0});
    set.Grenade(0);
    EXPECT_TRUE(set.grenade);
    EXPECT_TRUE(person.animator->getBool("grenade"));
    struct Step {
        const char* state;
        float time;
        bool released, running;
    };
    // Times count only in the Grenade state, and both limits are strict: 0.4 releases nothing and
    // 0.41 does, 0.8 keeps the throw running and 0.81 ends it. The rows in another state carry
    // later times to show that they are ignored.
    const std::vector<Step> steps = {
        {"Grenade", 0.2f, false, true}, {"Grenade", 0.4f, false, true},  {"Other", 0.5f, false, true},
        {"Grenade", 0.41f, true, true}, {"Grenade", 0.6f, true, true},   {"Grenade", 0.8f, true, true},
        {"Other", 0.9f, true, true},    {"Grenade", 0.81f, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.state) + " " + std::to_string(s.time));
        person.animator->debugSetState(4, s.state, s.time);
        g.frames(1, kFrame);
        EXPECT_EQ(set.grenade_create, s.released);
        EXPECT_EQ(set.grenade, s.running);
        EXPECT_EQ(person.animator->getBool("grenade"), s.running);
        // No other body exists in this world, so the count also proves that later frames of the
        // same throw release no second grenade.
        EXPECT_EQ(g.world.findObjectsOfType<pf::Rigidbody>().size(), s.released ? 1u : 0u);
    }
    pf::Object* thrown = g.world.find("hand_grenade");
    ASSERT_TRUE(thrown);
    // Facing +x: the hand point (-0.5, 1.8, 1) is at (10 + 1, 1.8, 0.5); the push goes up and along +x.
    auto* body = thrown->getComponent<pf::Rigidbody>();
    EXPECT_GT(body->velocity.x, 0);
    EXPECT_GT(body->velocity.y, 0);
    EXPECT_NEAR(body->velocity.z, 0, 1e-3f);
}

TEST_F(FireTest, AThrowIsRefusedWhileBusyOrThrowing) {
    arm(person, 1);
    sc_weapon& set = *person.set;
    person.man->can_doing = 2;
    set.Grenade(0);
    EXPECT_FALSE(set.grenade);
    person.man->can_doing = 1;
    set.Grenade(0);
    EXPECT_TRUE(set.grenade);
    // Set by hand to stand for a throw that has already released its grenade. The refused call
    // must leave both this flag and the grenade number alone, otherwise the running throw could
    // release again.
    set.grenade_create = true;
    set.Grenade(3);
    EXPECT_EQ(set.grenade_num, 0);
    EXPECT_TRUE(set.grenade_create);
}

// Both names load the same file, so the scene name is the only difference. Two frames recover 1
// each, taking 3 down to 1 in City, while the menu leaves 3 untouched.
TEST(WeaponFireScene, TheMainMenuStopsTheStepSpreadRecoveryIncluded) {
    pf::test::TempDir dir;
    const std::string scene = dir.write("fire_scene.json", R"({"objects": [
        {"id": 1, "name": "gun", "components": [{"type": "sc_weapon", "fields":
            {"now_return": 3, "min_return": 0, "recovery_return": 1}}]}]})");
    for (const char* name : {"MainMenu", "City"}) {
        SCOPED_TRACE(name);
        test::GameWorld g;
        g.scenes->setBuildList({{"MainMenu", scene}, {"City", scene}});
        ASSERT_EQ(g.scenes->loadNow(name), std::nullopt);
        g.frames(2);
        auto* set = g.world.find("gun")->getComponent<sc_weapon>();
        EXPECT_EQ(set->now_return, std::string(name) == "MainMenu" ? 3.f : 1.f);
    }
}

}  // namespace
}  // namespace city

// Jumps and falls: the jump's gate and push, its arc and landing, a jump that ends after a second in the
// air, and the fall that starts after half a second without ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/physics/rigidbody.h"
#include "tests/characters/man_world.h"

namespace city {
namespace {

using test::ManWorld;

// Jump() leaves its push in pending.force, so the tests read it through this body before the next
// frame is stepped.
pf::Rigidbody* bodyOf(sc_man* m) {
    return m->getComponent<pf::Rigidbody>();
}

// The states a person went through, each with the time it was first seen (seconds from the start).
struct Trace {
    std::vector<std::pair<std::string, float>> states;
    // Adds an entry only when the state differs from the last one, so a state entered twice gets
    // two entries. The callers add 1/60 before calling it, which makes the time the end of the
    // frame.
    void see(const sc_man& m, float t) {
        if (states.empty() || states.back().first != m.doing) states.emplace_back(m.doing, t);
    }
    // Returns the first entry of that state, or null when it was not seen. The pointer goes into
    // the vector, so a later see() that makes it grow leaves the pointer dangling.
    const std::pair<std::string, float>* find(std::string_view doing) const {
        for (const auto& s : states)
            if (s.first == doing) return &s;
        return nullptr;
    }
};

TEST(ManJump, IsTakenOnlyOnTheGroundOnceAndAtLevelTwoOrBelow) {
    struct Case {
        const char* what;
        float height;  // metres above the ground the person starts at
        bool jumpingAlready;
        int can_doing;
        bool taken;
    };
    const Case cases[] = {
        {"standing", 0, false, 0, true},    {"at level 2", 0, false, 2, true},
        {"in the air", 5, false, 0, false}, {"already jumping", 0, true, 0, false},
        {"at level 3", 0, false, 3, false},
    };
    for (const Case& c : cases) {
        ManWorld g;
        sc_man* m = g.person("p", {.position = {0, c.height, 0}});
        m->can_doing = c.can_doing;
        // The first jump puts the person in kJump, and its push is wiped so that the force read
        // below can come only from the second call.
        if (c.jumpingAlready) {
            m->Jump();
            bodyOf(m)->pending = {};
        }
        // Set beforehand to show that Jump() drops the flag even when the jump itself is refused.
        m->isKick = true;
        m->Jump();
        EXPECT_FALSE(m->isKick) << c.what;
        // In the case that already jumps the state is kJump before the tested call, so it proves
        // nothing. The extra term makes the left side false there, and the force check below
        // decides.
        EXPECT_EQ(m->doing == doing_state::kJump && !c.jumpingAlready, c.taken) << c.what;
        EXPECT_EQ(bodyOf(m)->pending.force.y > 0, c.taken) << c.what;
    }
}

// The push along the ground is direction times speed times 1200 N, turned by the person's yaw: 1 *
// 2.5 * 1200 = 3000 N ahead, 1 * 5 * 1200 = 6000 N to the right. With no direction the speed of 2
// adds nothing.
TEST(ManJump, PushesUpWithTheRunAheadAndClearsTheAnimatorsGround) {
    struct Case {
        const char* what;
        pf::Vec3 direction;  // commanded, in the person's own frame
        float speed;
        pf::Vec3 force;  // newtons, world
    };
    // The person faces +x (yaw 90): its forward is world +x, its right world -z.
    const Case cases[] = {
        {"straight up", {}, 2, {0, 12000, 0}},
        {"running ahead", {0, 0, 1}, 2.5f, {3000, 12000, 0}},
        {"to the right", {1, 0, 0}, 5, {0, 12000, -6000}},
    };
    for (const Case& c : cases) {
        ManWorld g;
        sc_man* m = g.person("p", {.yaw = 90});
        m->run = true;
        // Direction and speed are written straight into the fields and no frame runs before
        // Jump(), so it works with exactly these values and not with eased ones.
        m->direction_temp = c.direction;
        m->speed = c.speed;
        m->Jump();
        EXPECT_EQ(m->doing, doing_state::kJump) << c.what;
        EXPECT_EQ(m->can_doing, 2) << c.what;
        EXPECT_FALSE(m->run) << c.what;
        EXPECT_EQ(m->jump_timer, 0) << c.what;
        EXPECT_EQ(m->animator->getInt("doing"), 2) << c.what;
        EXPECT_FALSE(m->animator->getBool("grounded")) << c.what;
        const pf::Vec3 f = bodyOf(m)->pending.force;
        EXPECT_NEAR(f.x, c.force.x, 0.5f) << c.what;
        EXPECT_NEAR(f.y, c.force.y, 0.5f) << c.what;
        EXPECT_NEAR(f.z, c.force.z, 0.5f) << c.what;
    }
}

TEST(ManJump, RisesAboutSixtyCentimetresAndLandsBackOnItsFeetInUnderASecond) {
    for (bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "npc");
        ManWorld g;
        sc_man* m = g.person("p", {.player = player});
        m->Jump();
        Trace trace;
        float peak = 0, t = 0;
        size_t stepsBefore = 0;
        // The 3 s bound keeps a jump that does not end from hanging the test; the ASSERT after the
        // loop then reports it.
        while (t < 3) {
            // Taken before each frame while the jump lasts, so after the loop it holds the count
            // from just before the landing frame, and the difference below counts that frame's
            // sounds alone.
            if (m->doing == doing_state::kJump) stepsBefore = g.clipsOf(pf::AudioEvent::Play, "p").size();
            g.frames(1);
            t += 1.f / 60;
            trace.see(*m, t);
            peak = std::max(peak, m->transform().position().y);
            if (m->doing != doing_state::kJump) break;
        }
        EXPECT_NEAR(peak, 0.6f, 0.08f);
        ASSERT_NE(m->doing, doing_state::kJump);
        // With a gravity of 9.81 m/s2, rising 0.6 m and dropping back takes 2 * sqrt(2 * 0.6 /
        // 9.81) = 0.70 s, which lies between the two bounds.
        EXPECT_GT(t, 0.5f);
        EXPECT_LT(t, 0.8f) << "landed, not ended by the 1 s limit";
        // Moving again, and with no stick held standing in the same frame.
        EXPECT_EQ(m->doing, doing_state::kIdle);
        EXPECT_EQ(m->can_doing, 0);
        EXPECT_TRUE(m->grounded);
        EXPECT_TRUE(m->animator->getBool("grounded"));
        const size_t steps = g.clipsOf(pf::AudioEvent::Play, "p").size() - stepsBefore;
        EXPECT_EQ(steps, player ? 0u : 1u) << "a landing step, never the player's";
    }
}

TEST(ManJump, AFightEndsAndTheJumpHoldsLevelTwoUntilLanding) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->Fight(1, 0);
    ASSERT_EQ(m->doing, doing_state::kFight);
    m->Jump();
    EXPECT_TRUE(m->kick.empty());
    // Twenty frames are a third of a second, well short of the half second that a jump from level
    // ground lasts at least, so no landing can fall inside the loop.
    for (int i = 0; i < 20; ++i) {
        g.frames(1);
        ASSERT_EQ(m->doing, doing_state::kJump) << i;
        EXPECT_EQ(m->can_doing, 2);
    }
}

TEST(ManJump, StillInTheAirAfterASecondItMovesFreelyThenFallsAndLands) {
    ManWorld g;
    // The top is at 19.5 + 0.5 = 20 m and the edge at z = 1, so the person starts 0.4 m from the
    // edge and a push ahead carries it over.
    g.box("Ledge", {0, 19.5f, 0}, {2, 1, 2});
    sc_man* m = g.person("p", {.position = {0, 20, 0.6f}});
    ASSERT_TRUE(m->grounded);
    m->direction_temp = {0, 0, 1};
    m->speed = 5;  // 6000 N ahead: off the ledge
    m->Jump();
    Trace trace;
    float t = 0;
    for (int i = 0; i < 60 * 4; ++i) {
        g.frames(1);
        t += 1.f / 60;
        trace.see(*m, t);
    }
    // At least jump, free movement, fall and the state after landing. The size is checked first
    // because the next line reads the first entry.
    ASSERT_GE(trace.states.size(), 4u);
    EXPECT_EQ(trace.states[0].first, doing_state::kJump);
    const auto* freeMove = trace.find(doing_state::kMove);
    const auto* fall = trace.find(doing_state::kFall);
    ASSERT_TRUE(freeMove && fall);
    // The one second limit ends the jump in mid-air. Only then does the half second without ground
    // begin to count, so the fall is due at 1.0 + 0.5 = 1.5 s.
    EXPECT_NEAR(freeMove->second, 1.0f, 0.03f);
    EXPECT_NEAR(fall->second, 1.5f, 0.05f) << "half a second more without ground";
    EXPECT_EQ(m->doing, doing_state::kIdle) << "down on the ground and standing";
    EXPECT_NEAR(m->transform().position().y, 0, 0.05f);
    EXPECT_EQ(m->jump_timer, 0);
}

TEST(ManFall, StartsAfterHalfASecondWithoutGroundBelowLevelThree) {
    struct Case {
        const char* what;
        std::string_view doing;
        int can_doing;
        bool falls;
    };
    const Case cases[] = {
        {"standing", doing_state::kIdle, 0, true},           {"moving", doing_state::kMove, 1, true},
        {"in an activity", doing_state::kActivity, 2, true}, {"getting up", doing_state::kStandUp, 3, false},
        {"at level 4", doing_state::kStandUp, 4, false},
    };
    for (const Case& c : cases) {
        // A world without ground, so nothing the person could land on ends the fall within the
        // second that is simulated.
        ManWorld g(false);
        sc_man* m = g.person("p", {.position = {0, 100, 0}});
        // State and level are written directly, so the case depends on the level alone and not on
        // what normally leads into that state.
        m->doing = c.doing;
        m->can_doing = c.can_doing;
        Trace trace;
        float t = 0;
        // One second is twice the waiting time, so a state that is still unchanged at the end has
        // really held off the fall.
        for (int i = 0; i < 60; ++i) {
            g.frames(1);
            t += 1.f / 60;
            trace.see(*m, t);
        }
        const auto* fall = trace.find(doing_state::kFall);
        ASSERT_EQ(fall != nullptr, c.falls) << c.what;
        if (!c.falls) {
            EXPECT_EQ(m->doing, c.doing) << c.what;
            continue;
        }
        EXPECT_NEAR(fall->second, 0.5f, 0.02f) << c.what;
        EXPECT_EQ(m->can_doing, 2) << c.what;
        // The fall began about thirty frames earlier, so a zero here shows that the timer is reset
        // and does not count on during the fall.
        EXPECT_EQ(m->fall_timer, 0) << c.what;
        EXPECT_EQ(m->animator->getInt("doing"), 3) << c.what;
    }
}

TEST(ManFall, GroundInBetweenStartsTheHalfSecondAgain) {
    ManWorld g;
    sc_man* m = g.person("p", {.position = {0, 50, 0}});
    auto airborne = [&](int frames) {
        for (int i = 0; i < frames; ++i) g.frames(1);
    };
    // Twenty frames are 0.33 s, under the half second. Twice that would be 0.67 s, so a timer that
    // kept its value over the landing would start a fall in the second stretch.
    airborne(20);
    EXPECT_GT(m->fall_timer, 0.3f);
    m->transform().setPosition({0, 0, 0});
    // Moving the transform does not stop the body, so the speed gained in falling is cleared by
    // hand before the ground check.
    bodyOf(m)->setVelocity(pf::Vec3::zero());
    g.frames(1);
    EXPECT_TRUE(m->grounded);
    EXPECT_EQ(m->fall_timer, 0);
    m->transform().setPosition({0, 50, 0});
    bodyOf(m)->setVelocity(pf::Vec3::zero());
    airborne(20);
    EXPECT_NE(m->doing, doing_state::kFall) << "two short stretches are no fall";
    // 20 + 12 = 32 frames are 0.53 s since the ground was last touched, just past the limit.
    airborne(12);
    EXPECT_EQ(m->doing, doing_state::kFall);
}

TEST(ManFall, WalkingOffALedgeFallsLandsMovingAndStandsOnceTheStickIsLetGo) {
    ManWorld g;
    g.box("Ledge", {0, 3.5f, -5}, {4, 1, 10});  // top at 4 m, its edge at z = 0
    sc_man* m = g.person("walker", {.position = {0, 4, -2}});
    Trace trace;
    float t = 0;
    float landed = -1;
    for (int i = 0; i < 60 * 3; ++i) {
        // Commanded anew before each frame, like a stick held ahead. The drop of 4 m lasts about
        // 0.9 s, long enough for the fall to begin before the ground is reached.
        m->Run({0, 0, 1}, 0, false);
        g.frames(1);
        t += 1.f / 60;
        trace.see(*m, t);
        // The person is also in a moving state before the edge, so landing counts only once a fall
        // has been seen.
        if (landed < 0 && trace.find(doing_state::kFall) && m->doing == doing_state::kMove) landed = t;
        if (landed > 0 && t > landed + 0.5f) break;
    }
    const auto* fall = trace.find(doing_state::kFall);
    ASSERT_TRUE(fall);
    ASSERT_GT(landed, 0) << "back to moving on landing";
    EXPECT_LT(m->transform().position().y, 0.05f);
    EXPECT_EQ(m->can_doing, 1);
    EXPECT_TRUE(m->run);
    // Half a second without a Run() call stands for the released stick.
    g.frames(30);
    EXPECT_EQ(m->doing, doing_state::kIdle);
}

}  // namespace
}  // namespace city

// Commands and their priorities, walking, obstacle steering and footsteps.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/scalar.h"
#include "tests/characters/man_world.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"

namespace city {
namespace {

using test::ManWorld;

// Given in the person's own frame, where +z is forward. The yaw passed next to it decides where
// that points in the world.
const pf::Vec3 kAhead{0, 0, 1};

TEST(ManStates, RunAtPriorityTwoMovesNothingButKeepsItsTargets) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->Doing(1, 100, {}, {});
    ASSERT_EQ(m->can_doing, 2);
    const pf::Vec3 start = m->transform().position();
    for (int i = 0; i < 30; ++i) {
        // Run() is refused at level 2 but still stores its direction and yaw, so the last command
        // is at hand when the level drops.
        m->Run(kAhead, 90, true);
        g.frames(1);
    }
    EXPECT_EQ(m->doing, doing_state::kActivity);
    EXPECT_EQ(m->can_doing, 2);
    EXPECT_FALSE(m->run);
    // Only the horizontal distance is compared, so a small settling in height does not count as
    // movement.
    EXPECT_LT(pf::horizontalDistance(m->transform().position(), start), 0.01f);
    EXPECT_FLOAT_EQ(m->rotation_temp, 90);
    EXPECT_EQ(m->direction_temp, kAhead);
}

// Running is told by the level: in the second case doing is still kIdle while can_doing is 1, and
// that level is what keeps Fight() from being taken. A refused press queues nothing and leaves
// other_doing false.
TEST(ManStates, FightIsTakenOnlyStanding) {
    struct Case {
        const char* what;
        bool running;
        std::string_view doing;
        int can_doing;
        size_t queued;
    };
    const Case cases[] = {{"standing", false, doing_state::kFight, 0, 1},
                          {"running", true, doing_state::kIdle, 1, 0}};
    for (const Case& c : cases) {
        ManWorld g;
        sc_man* m = g.person("p");
        if (c.running) {
            m->Run(kAhead, 0, false);
            g.frames(1);
            // Commanded again after the frame, so that Fight() meets a person whose run is still
            // asked for.
            m->Run(kAhead, 0, false);
        }
        m->Fight(2, 45);
        EXPECT_EQ(m->doing, c.doing) << c.what;
        EXPECT_EQ(m->can_doing, c.can_doing) << c.what;
        EXPECT_EQ(m->kick.size(), c.queued) << c.what;
        EXPECT_EQ(m->other_doing, !c.running) << c.what;
    }
}

// No frame is stepped here, so Run() itself has to empty the queue and change state and level,
// without waiting for the next update.
TEST(ManStates, RunEndsAFight) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->Fight(1, 0);
    m->Fight(3, 0);
    m->Run(kAhead, 0, false);
    EXPECT_EQ(m->doing, doing_state::kMove);
    EXPECT_EQ(m->can_doing, 1);
    EXPECT_TRUE(m->kick.empty());
    EXPECT_TRUE(m->run);
    EXPECT_FALSE(m->other_doing);
}

TEST(ManStates, ReleasingTheStickEndsInIdle) {
    ManWorld g;
    sc_man* m = g.person("p", {.player = true});
    for (int i = 0; i < 30; ++i) {
        m->Run(kAhead, 0, false);
        g.frames(1);
    }
    ASSERT_EQ(m->can_doing, 1);
    ASSERT_TRUE(m->run);
    // No Run() call during these frames is what releasing the stick looks like to the character.
    // Half a second is enough for the speed to ease out completely, down to zero and not merely
    // close to it.
    g.frames(30);
    EXPECT_EQ(m->doing, doing_state::kIdle);
    EXPECT_EQ(m->can_doing, 0);
    EXPECT_FALSE(m->run);
    EXPECT_FALSE(m->runing);
    EXPECT_FLOAT_EQ(m->speed, 0);
    EXPECT_EQ(m->animator->getInt("doing"), 0);
    EXPECT_FLOAT_EQ(m->animator->getFloat("speed"), 0);
}

TEST(ManStates, WalkToVehicleIsNotIdledByAShortDirection) {
    ManWorld g;
    sc_man* m = g.person("p");
    // A car whose door is opening for him: the approach holds him at the door and walks no further.
    pf::Object* car = g.world.createObject("car");
    car->transform().setPosition({3, 0, 0});
    auto* v = car->addComponent<sc_vehicle>();
    auto seat = std::make_shared<ClassVehiclePlace>();
    seat->door_point = g.world.createObject("door_point", &car->transform());
    // Seen from the car at x = 3 this puts the door point at x = 1.5 in the world, between the
    // person and the car.
    seat->door_point->transform().setLocalPosition({-1.5f, 0, 0});
    seat->can_use = false;
    v->place.push_back(seat);
    // Run() comes first to set the run flag, which the check at the end expects to survive. Called
    // after the state is set, it would be a new command given during the approach.
    m->Run(kAhead, 0, false);
    g.frames(1);
    seat_state::reserve(*m, *car, seat);
    m->doing = doing_state::kGoToVehicle;
    m->doing_timer = static_cast<float>(g.world.time().time);
    m->condition = 1;
    // The same half second without a command puts a walker into idle, so only the state
    // kGoToVehicle keeps him from it here.
    g.frames(30);
    EXPECT_EQ(m->doing, doing_state::kGoToVehicle);
    EXPECT_TRUE(m->run);
}

// Two parts: a direct call of Move(), which ends the limp state of a living person but not of a
// dead one, and then half a second of commands that must not move or turn a dead body.
TEST(ManStates, DeadBodyIsNeitherMovedNorUnRagdolled) {
    struct Case {
        bool dead;
        bool limpAfterMove;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        ManWorld g;
        sc_man* m = g.person("p");
        auto* rag = m->_ragDoll.get();
        auto* capsule = m->getComponent<pf::CapsuleCollider>();
        // Ragdoll on and capsule off is the limp state, set by hand. Move() has to reverse both
        // for the living and leave both alone for the dead.
        rag->ActiveRagDoll(true);
        capsule->setEnabled(false);
        m->death = c.dead;
        m->Move();
        EXPECT_EQ(rag->active, c.limpAfterMove) << "dead " << c.dead;
        EXPECT_EQ(capsule->enabled(), !c.limpAfterMove) << "dead " << c.dead;
    }

    ManWorld g;
    sc_man* m = g.person("p");
    m->death = true;
    const pf::Vec3 start = m->transform().position();
    for (int i = 0; i < 30; ++i) {
        m->Run(kAhead, 90, false);
        g.frames(1);
    }
    EXPECT_LT(pf::horizontalDistance(m->transform().position(), start), 0.01f);
    EXPECT_NEAR(m->transform().eulerAngles().y, 0, 0.01f) << "no turn either";
}

TEST(ManWalk, RunMovesTheBodyAlongItsFacing) {
    struct Case {
        float yaw;
        pf::Vec3 heading;
    };
    for (const Case c : {Case{0, {0, 0, 1}}, Case{90, {1, 0, 0}}}) {
        ManWorld g;
        sc_man* m = g.person("p", {.yaw = c.yaw, .player = true});
        for (int i = 0; i < 120; ++i) {
            m->Run(kAhead, c.yaw, false);
            g.frames(1);
        }
        // 2 s at up to 4 m/s (running level 2 times speed_walk 2), less the ease-in.
        const pf::Vec3 p = m->transform().position();
        // The way covered along the heading. Taking heading * along from the position leaves the
        // sideways drift, which must stay under 5 cm.
        const float along = pf::dot(p, c.heading);
        EXPECT_GT(along, 6.5f) << c.yaw;
        EXPECT_LT(along, 8.f) << c.yaw;
        EXPECT_LT(pf::horizontalDistance(p, c.heading * along), 0.05f) << c.yaw;
        EXPECT_NEAR(m->transform().eulerAngles().y, c.yaw, 0.5f);
        EXPECT_NEAR(m->speed, 2, 0.01f);
        EXPECT_TRUE(m->animator->getBool("run"));
        // The animator gets the direction rounded to halves, so it is compared with the rounded
        // value and not with the eased one.
        EXPECT_FLOAT_EQ(m->animator->getFloat("direction_z"), sc_man::RoundToHalf(m->direction.z));
    }
}

TEST(ManWalk, TurnsTowardTheCommandedYaw) {
    ManWorld g;
    sc_man* m = g.person("p", {.player = true});
    for (int i = 0; i < 60; ++i) {
        m->Run(kAhead, -90, false);
        g.frames(1);
    }
    // Euler angles are read back from 0 to 360, so a commanded yaw of -90 shows as 270.
    EXPECT_NEAR(m->transform().eulerAngles().y, 270, 0.5f);
    EXPECT_LT(m->transform().position().x, -1.f) << "walked off to the left";
}

// The player's commands carry the camera's heading as the yaw: wherever the body faced before, walking
// ahead along +x turns it to face +x, and it walks where it faces.
TEST(ManWalk, WalkingAlongACommandedHeadingTurnsTheBodyToFaceIt) {
    for (const float startYaw : {0.f, 180.f, 270.f}) {
        ManWorld g;
        sc_man* m = g.person("p", {.yaw = startYaw, .player = true});
        // The first second is for turning, up to half a turn from 270. The stretch measured
        // afterwards then holds the straight walk and not the curve that led into it.
        for (int i = 0; i < 60; ++i) {
            m->Run(kAhead, 90, false);
            g.frames(1);
        }
        const pf::Vec3 before = m->transform().position();
        for (int i = 0; i < 30; ++i) {
            m->Run(kAhead, 90, false);
            g.frames(1);
        }
        const pf::Vec3 step = m->transform().position() - before;
        EXPECT_NEAR(m->transform().eulerAngles().y, 90, 1) << startYaw;
        // Half a second at up to 4 m/s gives about 2 m. The drift allowed below, a twentieth of
        // that, is a heading error of under 3 degrees.
        EXPECT_GT(step.x, 1.5f) << startYaw;
        EXPECT_LT(std::fabs(step.z), 0.05f * step.x) << startYaw;
    }
}

// Low obstacles around a person at the origin facing +z: only the knee-high obstacle casts see them; the
// steer casts at hip height pass over and ease the offset 5 degrees toward 0 after them.
TEST(ManSteering, ObstacleCastsTurnAwayFromTheBlockedSide) {
    // A negative offset turns left, away from an obstacle on the right, and a positive one turns
    // right. The sides alone change nothing, and neither does being blocked all round.
    struct Case {
        const char* what;
        bool front, right, left;
        float obstacleChange;  // of the obstacle casts alone, from 0
    };
    const Case cases[] = {
        {"open", false, false, false, 0},
        {"front only", true, false, false, 0},
        {"front and right", true, true, false, -40},
        {"front and left", true, false, true, 45},
        {"all blocked", true, true, true, 0},
        {"sides without front", false, true, true, 0},
    };
    for (const Case& c : cases) {
        ManWorld g;
        if (c.front) g.box("front", {0.6f, 0.25f, 0.6f}, {0.6f, 0.5f, 0.6f});
        if (c.right) g.box("right", {0.6f, 0.25f, 0}, {0.4f, 0.5f, 0.4f});
        if (c.left) g.box("left", {-0.6f, 0.25f, 0}, {0.4f, 0.5f, 0.4f});
        sc_man* m = g.person("npc");
        m->Run(kAhead, 0, true);
        // Each Run() adds the change and then eases by 5. With front and right blocked that is 0 -
        // 40 = -40, eased to -35, and on the second call -75, eased to -70. No frame is stepped,
        // so the person stays where the casts began.
        const float once = pf::moveTowards(c.obstacleChange, 0, 5);
        EXPECT_FLOAT_EQ(m->angle, once) << c.what;
        m->Run(kAhead, 0, true);
        EXPECT_FLOAT_EQ(m->angle, pf::moveTowards(once + c.obstacleChange, 0, 5)) << c.what << ": adds up";
    }
}

// The posts reach from 0.65 to 0.95 m, so they stand above the knee-high casts and only the steer
// casts can meet them. One Run() turns 10 degrees away from the post, and a post tagged as a door
// is ignored so that people can walk up to it.
TEST(ManSteering, SteerCastsAtHipHeight) {
    struct Case {
        const char* what;
        pf::Vec3 centre;
        const char* tag;
        float angle;
    };
    const Case cases[] = {
        {"front right", {0.45f, 0.8f, 0.45f}, "Untagged", -10},
        {"front left", {-0.45f, 0.8f, 0.45f}, "Untagged", 10},
        {"a door front right", {0.45f, 0.8f, 0.45f}, "door", 0},
    };
    for (const Case& c : cases) {
        ManWorld g;
        g.box("post", c.centre, {0.2f, 0.3f, 0.2f})->setTag(c.tag);
        sc_man* m = g.person("npc");
        m->Run(kAhead, 0, true);
        EXPECT_FLOAT_EQ(m->angle, c.angle) << c.what;
    }
}

TEST(ManSteering, ThePlayerNeverCarriesAnOffset) {
    ManWorld g;
    g.box("front", {0.6f, 0.25f, 0.6f}, {0.6f, 0.5f, 0.6f});
    g.box("right", {0.6f, 0.25f, 0}, {0.4f, 0.5f, 0.4f});
    g.box("post", {0.45f, 0.8f, 0.45f}, {0.2f, 0.3f, 0.2f});
    sc_man* player = g.person("player", {.player = true});
    // A leftover offset, together with obstacles that would steer an npc. Run() has to reset it at
    // once, so the check comes before the frame.
    player->angle = 30;
    for (int i = 0; i < 5; ++i) {
        player->Run(kAhead, 0, false);
        EXPECT_FLOAT_EQ(player->angle, 0);
        g.frames(1);
    }
}

TEST(ManSteering, WalksPastABoxInTheWay) {
    ManWorld g;
    // A crate ahead, reaching a little further to the right than to the left of the path.
    g.box("crate", {0.25f, 0.5f, 2.5f}, {1.1f, 1, 0.6f});
    sc_man* m = g.person("npc");
    float turned = 0;
    for (int i = 0; i < 300 && m->transform().position().z < 4; ++i) {
        m->Run(kAhead, 0, true);
        g.frames(1);
        // Keeps the most negative offset of the whole walk, because the angle eases back toward 0
        // once the way is free.
        turned = std::min(turned, m->angle);
    }
    EXPECT_GT(m->transform().position().z, 4) << "got past the crate";
    EXPECT_LT(turned, -10) << "by turning left";
}

// A material without a set of its own, such as glass, falls back to the default set, and terrain
// uses the default set whatever its material.
TEST(ManFootsteps, ClipSetBySurface) {
    struct Case {
        const char* what;
        const char* surface;  // physic material of the ground, "" for none
        bool terrain;
        const char* set;
    };
    const Case cases[] = {
        {"plain", "", false, "step_default_"},      {"metal", "Metal", false, "step_metal_"},
        {"wood", "Wood", false, "step_wood_"},      {"water", "Water", false, "step_water_"},
        {"glass", "Glass", false, "step_default_"}, {"metal terrain", "Metal", true, "step_default_"},
    };
    for (const Case& c : cases) {
        ManWorld g(false);
        if (c.terrain)
            g.terrain(c.surface);
        else
            g.ground(c.surface);
        sc_man* m = g.person("npc");
        // The ground hit that the step sound is chosen by is filled in during a frame, so one has
        // to pass before PlaySoundStep() is called directly.
        g.frames(1);
        ASSERT_TRUE(m->hit) << c.what;
        m->PlaySoundStep();
        auto played = g.clipsOf(pf::AudioEvent::Play, "npc");
        ASSERT_EQ(played.size(), 1u) << c.what;
        // Only the beginning of the name is compared, since any clip of the set may be picked.
        EXPECT_TRUE(test::startsWith(played[0], c.set)) << c.what << ": " << played[0];
    }
}

// A distant npc still plays its steps, but at volume 0, while the player plays none at all. The
// far case therefore expects the same number of steps and differs only in volume.
TEST(ManFootsteps, WalkingSoundsStepsAtTheSourceVolume) {
    struct Case {
        const char* what;
        bool player;
        float distance_percent;
        bool heard;
    };
    const Case cases[] = {
        {"npc near", false, 1, true}, {"npc far", false, 0, false}, {"player", true, 1, false}};
    for (const Case& c : cases) {
        ManWorld g(false);
        g.ground("Wood");
        sc_man* m = g.person("walker", {.player = c.player, .distance_percent = c.distance_percent});
        for (int i = 0; i < 120; ++i) {
            m->Run(kAhead, 0, false);
            g.frames(1);
        }
        const auto plays = g.audio->records(pf::AudioEvent::Play);
        int steps = 0;
        for (const auto& r : plays) {
            // The recording covers the whole world, so sounds of other objects are left out of the
            // count.
            if (r.object != "walker") continue;
            ++steps;
            EXPECT_TRUE(test::startsWith(r.clip, "step_wood_")) << c.what;
            if (c.heard)
                EXPECT_FLOAT_EQ(r.volume, 0.4f) << c.what;
            else
                EXPECT_FLOAT_EQ(r.volume, 0) << c.what;
        }
        if (c.player)
            EXPECT_EQ(steps, 0) << c.what;
        else
            EXPECT_GE(steps, 3) << c.what << ": a step every 0.6 s or faster over 2 s";
    }
}

TEST(ManFootsteps, EmptySetPlaysNothing) {
    ManWorld g(false);
    g.ground("Metal");
    // With its set empty, the metal ground must stay silent: no pick from an empty list and no
    // fallback to the default clips.
    g.hub->sound_step_metal.clear();
    sc_man* m = g.person("npc");
    g.frames(1);
    m->PlaySoundStep();
    EXPECT_TRUE(g.clipsOf(pf::AudioEvent::Play, "npc").empty());
}

}  // namespace
}  // namespace city

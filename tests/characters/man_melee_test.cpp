// Melee: the kick queue played by the animator, and what a kick meets.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/log.h"
#include "platform/physics/rigidbody.h"
#include "tests/characters/man_world.h"

namespace city {
namespace {

using test::ManWorld;

// The queue is emptied as a whole. While it holds anything the animator is given its first entry,
// 2, so the entries 1 and 3 are dropped along with it once that kick has passed 60 percent.
TEST(ManMelee, QueueHoldsThreeAndEmptiesPastSixtyPercent) {
    ManWorld g;
    sc_man* m = g.person("fighter");
    m->Fight(2, 0);
    m->Fight(1, 0);
    m->Fight(3, 0);
    m->Fight(1, 0);
    EXPECT_EQ(m->kick, (std::vector<int>{2, 1, 3})) << "the fourth press is not queued";

    bool sawKick = false;
    int frames = 0;
    // Ends as soon as the queue is empty, so frames tells how long the kick held it. 60 percent of
    // 0.5 s is 0.3 s or 18 frames, and the limit of 30 leaves room for the blend into the kick.
    for (; frames < 60 && !m->kick.empty(); ++frames) {
        g.frames(1);
        sawKick = sawKick || m->anim_state.isName("kick_2");
        if (!m->kick.empty()) {
            EXPECT_TRUE(m->isKick);
            EXPECT_EQ(m->animator->getInt("kick"), 2);
        }
    }
    EXPECT_TRUE(sawKick) << "the animator played the first entry";
    EXPECT_TRUE(m->kick.empty());
    EXPECT_GT(m->anim_state.normalizedTime, 0.6f);
    EXPECT_LT(frames, 30) << "emptied once the 0.5 s kick passed 60 %";
    EXPECT_FALSE(m->isKick);
    EXPECT_FALSE(m->kick_hit) << "ready for the next kick";
    EXPECT_EQ(m->animator->getInt("kick"), 0);
    // The person stays in kFight after the kick, but at level 0, which is why the next press is
    // accepted.
    EXPECT_EQ(m->doing, doing_state::kFight);
    EXPECT_EQ(m->can_doing, 0);

    m->Fight(3, 0);
    EXPECT_EQ(m->kick, (std::vector<int>{3})) << "the next press starts a new kick";
}

// The queued kick is 1, while the animator is put at 70 percent of kick_2. Progress counts only in
// the state that belongs to the first entry, otherwise a kick could be dropped before it was
// played.
TEST(ManMelee, QueueStaysWhileAnotherStateRunsPastSixtyPercent) {
    ManWorld g;
    sc_man* m = g.person("fighter");
    m->Fight(1, 0);
    m->animator->debugSetState(0, "kick_2", 0.7f);
    g.frames(3);
    EXPECT_EQ(m->kick, (std::vector<int>{1}));
}

TEST(ManMelee, FightFaceTheGivenYaw) {
    ManWorld g;
    sc_man* m = g.person("fighter");
    m->Fight(1, 90);
    g.frames(60);
    EXPECT_NEAR(m->transform().eulerAngles().y, 90, 0.5f);
}

// One kick of `kicker` at the hit moment of its animation, with whatever stands 1 m ahead.
struct KickCase {
    const char* what;
    std::function<void(ManWorld&)> build;
    const char* sound;  // "" when no sound; "man" for any of kick_0..kick_3
    int kickerLossMin, kickerLossMax;
    bool danger;
};

// The walls have their near face at 1.2 - 0.2 = 1.0 m, within reach, and the one beyond reach has
// it at 2.0 m. The terrain case differs from the plain wall only in its name, which spares the
// kicker the damage but keeps the sound. Metal and wood change the clip and cost nothing.
TEST(ManMelee, KickMeetsWhatIsAhead) {
    const KickCase cases[] = {
        {"nothing", [](ManWorld&) {}, "", 0, 0, false},
        {"a wall",
         [](ManWorld& g) {
             g.box("wall", {0, 1, 1.2f}, {4, 2, 0.4f});
         },
         "kick_6", 5, 9, false},
        {"terrain",
         [](ManWorld& g) {
             g.box("Terrain", {0, 1, 1.2f}, {4, 2, 0.4f});
         },
         "kick_6", 0, 0, false},
        {"metal",
         [](ManWorld& g) {
             g.box("locker", {0, 1, 1.2f}, {4, 2, 0.4f}, "Metal");
         },
         "kick_5", 0, 0, false},
        {"wood",
         [](ManWorld& g) {
             g.box("fence", {0, 1, 1.2f}, {4, 2, 0.4f}, "Wood");
         },
         "kick_7", 0, 0, false},
        {"beyond reach",
         [](ManWorld& g) {
             g.box("wall", {0, 1, 2.2f}, {4, 2, 0.4f});
         },
         "", 0, 0, false},
    };
    for (const KickCase& c : cases) {
        ManWorld g;
        c.build(g);
        sc_man* m = g.person("kicker");
        m->Fight(1, 0);
        // Puts the animation just past its middle, where the kick lands, and still before the 60
        // percent at which the queue would be emptied.
        m->animator->debugSetState(0, "kick_1", 0.52f);
        g.frames(1);
        // Set even when the kick meets nothing, so a miss counts as resolved too.
        EXPECT_TRUE(m->kick_hit) << c.what;
        auto sounds = g.clipsOf(pf::AudioEvent::PointOneShot);
        if (std::string(c.sound).empty()) {
            EXPECT_TRUE(sounds.empty()) << c.what;
        } else {
            ASSERT_EQ(sounds.size(), 1u) << c.what;
            EXPECT_EQ(sounds[0], c.sound) << c.what;
            EXPECT_FLOAT_EQ(g.audio->records(pf::AudioEvent::PointOneShot)[0].volume, 0.5f);
        }
        const int loss = 100 - m->health;
        EXPECT_GE(loss, c.kickerLossMin) << c.what;
        EXPECT_LE(loss, c.kickerLossMax) << c.what;
        EXPECT_EQ(m->danger, c.danger) << c.what;
        g.frames(5);
        // The clip plays on past the hit moment in these frames, and without kick_hit each of them
        // could strike again.
        EXPECT_EQ(g.clipsOf(pf::AudioEvent::PointOneShot).size(), sounds.size())
            << c.what << ": resolved once";
    }
}

TEST(ManMelee, KickOnAPersonHurtsItAndNamesTheKicker) {
    struct Case {
        bool cop;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        ManWorld g;
        sc_man* victim = g.person("victim", {.position = {0, 0, 1}, .yaw = 180, .cop = c.cop});
        sc_man* m = g.person("kicker");
        pf::LogCapture log;
        // The level applies to the whole process. It is raised only around the frame of the kick
        // and put back before the first ASSERT, which could otherwise leave the test with it still
        // raised.
        pf::setLogLevel(pf::LogLevel::Debug);
        m->Fight(3, 0);
        m->animator->debugSetState(0, "kick_3", 0.51f);
        g.frames(1);
        pf::setLogLevel(pf::LogLevel::Info);
        // A kick on a person costs between 20 and 29 points, far more than the 5 to 9 that a bare
        // wall costs the kicker.
        const int loss = 100 - victim->health;
        EXPECT_GE(loss, 20);
        EXPECT_LE(loss, 29);
        EXPECT_EQ(victim->killer.get(), &m->object());
        EXPECT_EQ(m->health, 100) << "a person is soft";
        EXPECT_EQ(m->danger, c.cop) << "kicking a cop makes the kicker wanted";
        EXPECT_TRUE(log.contains("damage from kick 1"));
        auto sounds = g.clipsOf(pf::AudioEvent::PointOneShot);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_TRUE(sounds[0] == "kick_0" || sounds[0] == "kick_1" || sounds[0] == "kick_2" ||
                    sounds[0] == "kick_3")
            << sounds[0];
    }
}

TEST(ManMelee, KickPushesALooseBody) {
    ManWorld g;
    pf::Object* crate = g.box("crate", {0, 1, 1.1f}, {1, 1, 0.4f}, "Wood");
    auto* rb = crate->addComponent<pf::Rigidbody>();
    rb->mass = 50;
    // Without gravity the crate stays at kicking height, and its velocity comes from the kick
    // alone.
    rb->useGravity = false;
    sc_man* m = g.person("kicker");
    m->Fight(1, 0);
    m->animator->debugSetState(0, "kick_1", 0.52f);
    g.frames(3);
    // Over a step of 1/60 s, 20000 N give 50 kg a speed of 20000 / 50 / 60 = 6.7 m/s, so the limit
    // of 1 is passed with a wide margin.
    EXPECT_GT(rb->velocity.z, 1.f) << "20000 N for a step pushes 50 kg forward";
    EXPECT_EQ(m->health, 100);
}

TEST(ManMelee, MissingKickClipPlaysNothing) {
    ManWorld g;
    // Only three clips are left, so the kick_6 that a plain wall asks for is out of range. The
    // sound is skipped, and the damage must not depend on it.
    g.hub->sound_kick.resize(3);
    g.box("wall", {0, 1, 1.2f}, {4, 2, 0.4f});
    sc_man* m = g.person("kicker");
    m->Fight(1, 0);
    m->animator->debugSetState(0, "kick_1", 0.52f);
    g.frames(1);
    EXPECT_TRUE(m->kick_hit);
    EXPECT_TRUE(g.clipsOf(pf::AudioEvent::PointOneShot).empty());
    EXPECT_LT(m->health, 100) << "the kick still resolved";
}

}  // namespace
}  // namespace city

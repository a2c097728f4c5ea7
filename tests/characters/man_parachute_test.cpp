// The parachute: given and stored, opened in the air with its clip, sound, camera mode and drag, the glide,
// and the canopy folded away on landing and on every other way out of the glide.
#include <gtest/gtest.h>

#include "platform/anim/legacy_animation.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "tests/characters/man_world.h"
#include "vehicles/sc_water_physic.h"

namespace city {
namespace {

// A camera mode that sets nothing but its field of view, with a different value for each of the
// four.
std::shared_ptr<ClassCameraType> mode(float fov) {
    auto m = std::make_shared<ClassCameraType>();
    m->fieldOf_view = fov;
    return m;
}

// The player's character high over the ground, with the parachute model (hidden, its canopy's clip
// waiting), the camera rig with its four on-foot modes and a player controller whose controls are off
// (it names no character), so only the character picks the camera modes.
struct GlideWorld : test::ManWorld {
    sc_camera* rig = nullptr;
    sc_player* ctl = nullptr;
    sc_man* m = nullptr;
    pf::Object* chute = nullptr;
    pf::LegacyAnimation* unfold = nullptr;

    // The camera objects are nested before the rig component is added to the outermost one. The
    // character is made last, since it is given the controller and the parachute model.
    explicit GlideWorld(float height = 40, bool ground = true) : ManWorld(ground) {
        pf::Object* camera = world.createObject("Camera");
        pf::Object* child = world.createObject("camera_child", &camera->transform());
        world.createObject("Main Camera", &child->transform())->addComponent<pf::Camera>();
        rig = camera->addComponent<sc_camera>();
        rig->camera_type_man = {mode(60), mode(55), mode(45), mode(70)};
        ctl = world.createObject("Controller")->addComponent<sc_player>();
        hub->sound_parachute = test::clip("parachute");

        // Created without being started, so that the controller and the parachute model can be set
        // first. The frame at the end of the constructor is the first that runs with everything in
        // place.
        m = personUnstarted("player", {.position = {0, height, 0}, .player = true});
        m->player_sc = ctl;
        chute = world.createObject("parachute", &m->transform());
        chute->transform().setLocalPosition({0, 2.4f, 0});
        pf::Object* canopy = world.createObject("canopy", &chute->transform());
        unfold = canopy->addComponent<pf::LegacyAnimation>();
        unfold->clips = {{"open", 0.8f, false}};
        unfold->defaultClip = "open";
        // Off, so that a playing clip can only mean that OpenParachute() started it.
        unfold->playAutomatically = false;
        chute->setActive(false);
        m->parachute_ob = chute;
        frames(1);
    }

    pf::Rigidbody* body() { return m->getComponent<pf::Rigidbody>(); }

    // Given, then opened once the fall has begun.
    void openInTheAir() {
        m->GiveParachute();
        // A fall begins after half a second without ground, so 60 frames are ample. An ASSERT in
        // this helper leaves only the helper, and the calling test runs on.
        for (int i = 0; i < 60 && m->doing != doing_state::kFall; ++i) frames(1);
        ASSERT_EQ(m->doing, doing_state::kFall);
        m->OpenParachute();
        ASSERT_EQ(m->doing, doing_state::kParachute);
    }

    // Everything that opening changes has to be back: model hidden, parachute no longer carried,
    // drag 0 and the first camera mode. The folding may happen in the character's update, so step
    // a frame after leaving the glide before calling this.
    void expectFolded(const char* how) {
        EXPECT_FALSE(chute->activeSelf()) << how;
        EXPECT_FALSE(m->parachute) << how;
        EXPECT_FALSE(m->open_parachute) << how;
        EXPECT_EQ(body()->drag, 0) << how;
        EXPECT_EQ(rig->index, 0) << how;
    }
};

TEST(ManParachute, OpenedInTheAirItGlidesAndFoldsAwayOnLanding) {
    GlideWorld g;
    g.openInTheAir();
    sc_man* m = g.m;
    EXPECT_EQ(g.prefs->getInt("parachute2"), 0) << "opened: not carried into the next game";
    // At level 3 the timer for lost ground starts no fall, so the glide is not replaced by kFall
    // although the person is in the air throughout.
    EXPECT_EQ(m->can_doing, 3);
    EXPECT_EQ(m->animator->getInt("doing"), 15);
    EXPECT_TRUE(m->open_parachute);
    EXPECT_EQ(g.body()->drag, 2);
    EXPECT_EQ(g.rig->index, 3) << "the parachute camera";
    EXPECT_TRUE(g.unfold->isPlaying("open"));
    EXPECT_EQ(g.clipsOf(pf::AudioEvent::Play, "parachute"), std::vector<std::string>{"parachute"});

    // A frame of 0.02 s instead of the usual 1/60, after which the force of the glide can still be
    // read from pending.
    g.frames(1, 0.02f);
    EXPECT_NEAR(g.body()->pending.force.y, -5000, 1e-2) << "the glide's pull down";

    int frames = 0;
    // Ten seconds at most, so a glide that does not come down fails in the ASSERT below instead of
    // looping on.
    while (m->doing == doing_state::kParachute && frames < 60 * 10) {
        g.frames(1);
        ++frames;
    }
    // Moving again on landing, and with no stick held standing in the same frame.
    ASSERT_EQ(m->doing, doing_state::kIdle) << "landed after " << frames << " frames";
    EXPECT_TRUE(m->grounded);
    EXPECT_NEAR(m->transform().position().y, 0, 0.1f);
    EXPECT_EQ(m->fall_timer, 0);
    g.expectFolded("landing");
}

TEST(ManParachute, OpensOnlyOnceAndOnlyWhenCarried) {
    GlideWorld g;
    // The person hangs at 40 m, so nothing but the missing parachute can be the reason for the
    // refusal.
    g.m->OpenParachute();
    EXPECT_NE(g.m->doing, doing_state::kParachute) << "none carried";
    EXPECT_FALSE(g.m->open_parachute);

    g.openInTheAir();
    g.frames(1);
    g.m->OpenParachute();
    EXPECT_EQ(g.clipsOf(pf::AudioEvent::Play, "parachute").size(), 1u) << "the second opening does nothing";
    // Opening adds an audio source to the model, so a second one would show that the call had run
    // through again.
    EXPECT_EQ(g.chute->getComponents<pf::AudioSource>().size(), 1u);
}

TEST(ManParachute, AGlideTurnsAndPushesAlongTheCommandAndIsBrakedWithout) {
    GlideWorld g;
    g.openInTheAir();
    for (int i = 0; i < 30; ++i) {
        // The command is repeated before each frame, and the direction eases in over these 30
        // frames.
        g.m->Run({0, 0, 1}, 90, false);
        g.frames(1, 0.02f);
    }
    const pf::Vec3 f = g.body()->pending.force;
    EXPECT_GT(f.x, 2000) << "pushed toward the commanded yaw, world +x";
    // The push is 10000 N times the eased direction, so more than 2000 N means the direction has
    // passed 0.2. It follows the commanded yaw: along a body 10 degrees off it would lose 1.5
    // percent, up to 150 N, far outside the tolerance of 1.
    EXPECT_NEAR(f.x, g.m->direction.z * 10000, 1);
    EXPECT_NEAR(g.m->transform().eulerAngles().y, 90, 10);
}

TEST(ManParachute, EveryWayOutOfTheGlideFoldsTheCanopyAndAnotherCanBeGiven) {
    struct Case {
        const char* what;
        void (*leave)(sc_man&);
    };
    const Case cases[] = {
        {"into the water", [](sc_man& m) { m.Swim(); }},
        {"knocked down",
         [](sc_man& m) {
             m.RagDoll();
             m.StandUp();
         }},
        {"set down in a state of the scene's",
         [](sc_man& m) {
             // The state is written directly, without a call that could fold the canopy. Only the
             // character's own update can notice that the glide is over, which is why a frame
             // follows.
             m.doing = std::string(doing_state::kActivity);
             m.can_doing = 2;
         }},
    };
    for (const Case& c : cases) {
        GlideWorld g;
        g.openInTheAir();
        g.frames(3);
        c.leave(*g.m);
        g.frames(1);
        EXPECT_NE(g.m->doing, doing_state::kParachute) << c.what;
        g.expectFolded(c.what);
        // Folding only hides the model and clears the reference to it, so the same object can be
        // given again. It becomes visible, and the stored value returns to 1.
        g.m->GiveParachute();
        EXPECT_EQ(g.m->parachute.get(), g.chute) << c.what;
        EXPECT_TRUE(g.chute->activeSelf()) << c.what;
        EXPECT_EQ(g.prefs->getInt("parachute2"), 1) << c.what;
    }
}

TEST(ManParachute, AGlideIntoWaterEndsSwimmingWithTheCanopyGone) {
    GlideWorld g(14, false);
    // The top of the floor is at -4 m, where the water volume begins; the volume reaches up to
    // -1.75 + 2.25 = 0.5 m.
    g.box("Floor", {0, -4.5f, 0}, {60, 1, 60});
    pf::Object* water = g.world.createObject("Water");
    auto* volume = water->addComponent<pf::BoxCollider>();
    // As a trigger the volume reports contact without stopping the body, so the person can sink
    // into it.
    volume->isTrigger = true;
    volume->center = {0, -1.75f, 0};
    volume->size = {40, 4.5f, 40};
    water->addComponent<sc_water_physic>()->force = 12;
    g.openInTheAir();
    int frames = 0;
    while (g.m->doing != doing_state::kSwim && frames < 600) {
        g.frames(1);
        ++frames;
    }
    ASSERT_EQ(g.m->doing, doing_state::kSwim);
    g.frames(1);
    g.expectFolded("into the water");
    // Two more seconds let the plunge die down. The centre of mass must then lie within 0.4 m of
    // 0, just below the top of the water at 0.5 and far above the floor.
    g.frames(120);
    EXPECT_EQ(g.m->doing, doing_state::kSwim);
    EXPECT_NEAR(g.body()->worldCenterOfMass().y, 0, 0.4f) << "afloat";
}

}  // namespace
}  // namespace city

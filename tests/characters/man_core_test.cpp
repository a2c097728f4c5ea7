// The character's life around the frame: creation and start, registration with the hub, the menu scene,
// health recovery and percent, the developer key, component switching and ground contacts.
#include <gtest/gtest.h>

#include <algorithm>

#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "tests/characters/man_world.h"
#include "tests/support/temp_dir.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::ManWorld;

// Setup has two stages. The hub and the ragdoll switch are already found at creation, before a
// frame has run; the weapon, animator, bones, camera buttons and footstep source are checked after
// the first frame, when the start has run.
TEST(ManStart, FindsItsPartsAndTheHub) {
    ManWorld g;
    sc_man* m = g.personUnstarted("walker", {.distance_percent = 0.5f});
    EXPECT_EQ(m->game_sc.get(), g.hub) << "the hub is found at creation";
    EXPECT_EQ(m->_ragDoll.get(), m->getComponent<sc_RagDoll1>());
    // Fetched before the first frame, while the start has not yet set up the footstep source, so
    // the two audio sources can be told apart afterwards.
    pf::AudioSource* voice = m->getComponent<pf::AudioSource>();
    g.frames(1);

    EXPECT_EQ(m->script_weapon.get(), m->getComponent<sc_weapon>());
    EXPECT_EQ(m->animator.get(), m->getComponent<pf::Animator>());
    ASSERT_TRUE(m->bip && m->bip_collider && m->bip_target);
    EXPECT_EQ(m->bip->name(), "Root_int");
    EXPECT_EQ(m->bip_collider->name(), "Body_int");
    EXPECT_EQ(m->bip_target->name(), "Spine_int");
    EXPECT_EQ(m->back_camera_button.get(), g.hub->BackCameraButton.get());
    EXPECT_EQ(m->back_camera_button2.get(), g.hub->BackCameraButton2.get());

    EXPECT_EQ(m->audio_voice.get(), voice);
    ASSERT_TRUE(m->audio_source);
    EXPECT_NE(m->audio_source.get(), voice);
    // With distance_percent at 0.5 this is 0.4 x 0.5 = 0.2.
    EXPECT_FLOAT_EQ(m->audio_source->volume(), 0.2f) << "0.4 x distance_percent every frame";

    auto* rb = m->getComponent<pf::Rigidbody>();
    // The automatic centre has to be off, or the physics would work it out from the colliders
    // again and lose the fixed height of 1.3 m.
    EXPECT_FALSE(rb->automaticCenterOfMass);
    EXPECT_FLOAT_EQ(rb->centerOfMass.y, 1.3f);
    EXPECT_NEAR(rb->centerOfMass.x, 0, 1e-5);
    EXPECT_NEAR(rb->centerOfMass.z, 0, 1e-5);
}

// The hub keeps people in the order they registered. After a is destroyed the list closes up and b
// moves from index 1 to 0, so an index into it is no lasting handle for a person.
TEST(ManStart, RegistersWithTheHubUntilDestroyed) {
    ManWorld g;
    sc_man* a = g.person("a");
    sc_man* b = g.person("b");
    ASSERT_EQ(g.hub->man.size(), 2u);
    EXPECT_EQ(g.hub->man[0].get(), &a->object());
    EXPECT_EQ(g.hub->man[1].get(), &b->object());

    g.world.destroy(&a->object());
    g.frames(1);
    ASSERT_EQ(g.hub->man.size(), 1u);
    EXPECT_EQ(g.hub->man[0].get(), &b->object());
}

// The vehicle has a single entry in its place list, so index 1 does not exist. The person is put
// in the vehicle before the first frame, and the registration with the hub shows that the start
// got past the missing seat.
TEST(ManStart, SeatedBySceneWithoutASecondSeatStillStarts) {
    ManWorld g;
    pf::Object* car = g.world.createObject("car");
    auto* v = car->addComponent<sc_vehicle>();
    v->place = {std::make_shared<ClassVehiclePlace>()};
    sc_man* m = g.personUnstarted("driver", {});
    m->vehicle = car;
    g.frames(1);
    EXPECT_EQ(g.hub->man.size(), 1u);
}

// The scene's name is what makes the difference here: in MainMenu a person skips both the start
// and the work of each frame.
TEST(ManStart, MainMenuPeopleNeitherRegisterNorRun) {
    ManWorld g;
    pf::test::TempDir tmp;
    std::string file = tmp.write("menu.scene.json", R"({"name": "MainMenu", "objects": [
        {"id": 1, "name": "Game", "components": [{"type": "sc_game"}]}]})");
    ASSERT_EQ(g.scenes->loadNow(file), std::nullopt);
    // The loaded scene brings its own sc_game, so the fixture's hub pointer has to be looked up
    // again before it is used.
    g.hub = sc_game::find(g.world);
    ASSERT_TRUE(g.hub);
    g.ground();

    sc_man* m = g.personUnstarted("extra", {.player = true});
    // Half a second at this interval would give a player about five recoveries in a normal scene,
    // so unchanged health means that recovery did not run.
    m->TimeForHPRecovery = 0.1f;
    m->health = 50;
    g.frames(30);
    EXPECT_TRUE(g.hub->man.empty());
    EXPECT_FALSE(m->audio_source) << "no footstep source";
    EXPECT_FALSE(m->bip) << "start stops before the bones";
    EXPECT_EQ(m->health, 50) << "no recovery";
    EXPECT_EQ(m->health_100, 100) << "not recomputed";
    EXPECT_FALSE(m->grounded) << "no ground probe";
}

// The percent is a whole number with the fraction cut off: 100 of 150 is 66.7 and reads 66. A
// maximum of zero or less gives 0 instead of a division by it.
TEST(ManHealth, PercentOfMaximum) {
    struct Case {
        int health, max_health, percent;
    };
    const Case cases[] = {{50, 200, 25}, {150, 150, 100}, {100, 150, 66}, {99, 100, 99},
                          {40, 0, 0},    {40, -10, 0},    {0, 100, 0}};
    ManWorld g;
    sc_man* m = g.person("p");
    for (const Case& c : cases) {
        m->health = c.health;
        m->max_health = c.max_health;
        g.frames(1);
        EXPECT_EQ(m->health_100, c.percent) << c.health << "/" << c.max_health;
    }
}

// The checks come after 58, 63 and 123 frames, or 0.97 s, 1.05 s and 2.05 s, so each one-second
// step has a few frames of slack on either side. A player goes 90, 92, 94, while one at 99 stops
// at 100.
TEST(ManHealth, PlayerRecoversTwoEverySecondUpToMaximum) {
    struct Case {
        const char* what;
        bool player, dead;
        int start, after;  // health just before and just after the first second
    };
    const Case cases[] = {
        {"player", true, false, 90, 92},           {"player near full", true, false, 99, 100},
        {"player at full", true, false, 100, 100}, {"npc", false, false, 90, 90},
        {"dead player", true, true, 90, 90},
    };
    for (const Case& c : cases) {
        ManWorld g;
        sc_man* m = g.personUnstarted("p", {.player = c.player});
        m->TimeForHPRecovery = 1;
        m->health = c.start;
        // Set before the first frame, so a dead player gets no recovery from the start on.
        m->death = c.dead;
        g.frames(58);
        EXPECT_EQ(m->health, c.start) << c.what << ": not before the second is over";
        g.frames(5);
        EXPECT_EQ(m->health, c.after) << c.what;
        g.frames(60);
        // People who gained nothing in the first second are expected to gain nothing in the next;
        // the others get two more, limited to 100.
        EXPECT_EQ(m->health, std::min(c.after + (c.after > c.start ? 2 : 0), 100)) << c.what << ": again";
    }
}

// 119 + 2 would be 121, so the sum is cut to the maximum, and a further call at the maximum
// changes nothing.
TEST(ManHealth, AddHpCapsAtMaximum) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->max_health = 120;
    m->health = 119;
    m->AddHP(2);
    EXPECT_EQ(m->health, 120);
    m->AddHP(2);
    EXPECT_EQ(m->health, 120);
}

// Q takes 50 health, and that needs both a player and the world's developer mode; with one of the
// two missing, health stays at 100.
TEST(ManHealth, DeveloperKeyHurtsThePlayerOnly) {
    struct Case {
        bool player, developer;
        int health;
    };
    const Case cases[] = {{true, true, 50}, {true, false, 100}, {false, true, 100}};
    for (const Case& c : cases) {
        ManWorld g;
        g.world.developerMode = c.developer;
        sc_man* m = g.personUnstarted("p", {.player = c.player});
        // A recovery interval of 100 s keeps the two-point recovery out of the result.
        m->TimeForHPRecovery = 100;
        // The person has to start before the key goes down, since the press is handled in the
        // frame that follows it.
        g.frames(1);
        g.world.input().keyDown(pf::Key::Q);
        g.frames(1);
        g.world.input().keyUp(pf::Key::Q);
        g.frames(3);
        EXPECT_EQ(m->health, c.health) << "player " << c.player << " developer " << c.developer;
    }
}

// ActivateComponents() switches the weapon, bot and cop parts together. This person has no
// sc_band, and the call must neither fail on the gap nor add one.
TEST(ManComponents, SwitchesTheOnesPresent) {
    ManWorld g;
    sc_man* m = g.personUnstarted("cop", {});
    auto* bot = m->object().addComponent<sc_bot>();
    auto* cop = m->object().addComponent<sc_cop>();
    g.frames(1);
    auto* weapon = m->getComponent<sc_weapon>();
    m->ActivateComponents(false);
    EXPECT_FALSE(weapon->enabled());
    EXPECT_FALSE(bot->enabled());
    EXPECT_FALSE(cop->enabled());
    m->ActivateComponents(true);
    EXPECT_TRUE(weapon->enabled());
    EXPECT_TRUE(bot->enabled());
    EXPECT_TRUE(cop->enabled());
    EXPECT_EQ(m->getComponent<sc_band>(), nullptr);
}

TEST(ManContacts, CollisionWhileTouchingAtTheFeet) {
    ManWorld g;
    sc_man* m = g.person("p");
    g.frames(10);
    EXPECT_TRUE(m->collision) << "standing on the ground";
    EXPECT_TRUE(m->grounded);
    // From 20 m up, three frames of falling cover about a centimetre, so the person is still in
    // the air when the flags are checked.
    m->transform().setPosition({0, 20, 0});
    g.frames(3);
    EXPECT_FALSE(m->collision) << "the contact ended";
    EXPECT_FALSE(m->grounded);
}

// Counts the contact reports a body gets, so a test knows the contact was there.
struct ContactCount : pf::Component {
    PF_COMPONENT(ContactCount)
  public:
    static void reflect(pf::TypeBuilder<ContactCount>&) {}
    int stays = 0;
    void onCollisionStay(const pf::Collision&) override { ++stays; }
};

// collision stands for contact at the feet, so a touch at the head must not set it, even though
// the body does report a contact.
TEST(ManContacts, TouchAboveTheFeetIsNoCollision) {
    pf::registerComponent<ContactCount>();
    ManWorld g(false);
    // A ceiling pressed on the head, no ground: the body's only contact is 2 m up.
    g.box("ceiling", {0, 2.4f, 0}, {4, 1, 4});
    sc_man* m = g.personUnstarted("p", {.position = {0, 0.05f, 0}});
    auto* count = m->object().addComponent<ContactCount>();
    auto* rb = m->getComponent<pf::Rigidbody>();
    // With no ground below, gravity would pull the body away from the ceiling; the upward speed of
    // 1 m/s brings it into contact instead.
    rb->useGravity = false;
    rb->velocity = {0, 1, 0};
    g.frames(10);
    // Without this the next check would also pass if the body had not touched anything.
    EXPECT_GT(count->stays, 0);
    EXPECT_FALSE(m->collision);
}

}  // namespace
}  // namespace city

namespace city {
namespace {

// Both kinds of people get the gift and see its model switched on, but the saved keys are written
// for the player alone. An NPC's armour must not end up in the player's stored state.
TEST(ManGifts, ArmourAndParachuteAreShownAndStoredForThePlayer) {
    for (bool isPlayer : {true, false}) {
        SCOPED_TRACE(isPlayer ? "player" : "npc");
        ManWorld g;
        sc_man* m = g.person("p", {.player = isPlayer});
        pf::Object* armour = g.world.createObject("armour", &m->transform());
        pf::Object* chute = g.world.createObject("chute", &m->transform());
        armour->setActive(false);
        chute->setActive(false);
        m->armor_ob = armour;
        m->parachute_ob = chute;

        m->GiveArmor(1000);
        EXPECT_EQ(m->armor, 1000);
        EXPECT_EQ(m->max_armor, 1000);
        EXPECT_TRUE(armour->activeSelf());
        EXPECT_EQ(g.prefs->hasKey("armor2"), isPlayer);

        m->GiveParachute();
        EXPECT_EQ(m->parachute.get(), chute);
        EXPECT_TRUE(chute->activeSelf());
        EXPECT_EQ(g.prefs->getInt("parachute2"), isPlayer ? 1 : 0);
        // The 7 is a marker: a second gift that stored its value again would turn it back into 1.
        g.prefs->setInt("parachute2", 7);
        m->GiveParachute();  // already carried: nothing changes
        EXPECT_EQ(g.prefs->getInt("parachute2"), 7);
    }
}

// With no parachute_ob there is nothing to carry, so parachute stays empty, yet the stored value
// still becomes 1.
TEST(ManGifts, AParachuteWithoutAModelIsStoredButNotCarried) {
    ManWorld g;
    sc_man* m = g.person("p", {.player = true});
    m->GiveParachute();
    EXPECT_FALSE(m->parachute);
    EXPECT_EQ(g.prefs->getInt("parachute2"), 1);
}

}  // namespace
}  // namespace city

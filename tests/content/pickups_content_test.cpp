// The pickups of the generated content as the game loads them: the drop templates the hub names, and in
// every city the standing pickups, the area display, the two pay zones at their traders and the breakable
// board; then the demo city played: a pickup taken, a pay zone entered, the board holding.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_weapon_info.h"
#include "missions/sc_money.h"
#include "platform/physics/colliders.h"
#include "platform/physics/joints.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/scene/scene_io.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/sc_player.h"
#include "tests/support/game_world.h"
#include "weapons/DestroyFinishedParticles.h"
#include "weapons/ZoneSailing.h"
#include "weapons/sc_destroy_element.h"
#include "weapons/sc_hitarea.h"
#include "weapons/sc_object.h"

namespace city {
namespace {

const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";
// The order matters: expectPickupShape compares a pickup's sounds with this list index by index,
// so the same four sounds in another order fail.
const std::vector<std::string> kPickupSounds = {"pickup_armor", "pickup_health", "pickup_weapon",
                                                "pickup_parachute"};

// A pickup as the game expects it: a trigger on the "Ignore Raycast" layer with its model and four sounds.
void expectPickupShape(const pf::Object& o) {
    SCOPED_TRACE(o.name());
    EXPECT_EQ(o.layer(), pf::kIgnoreRaycastLayer);
    auto* box = o.getComponent<pf::BoxCollider>();
    // An ASSERT here ends only this helper, not the test that called it, so callers must check
    // again whatever they go on to dereference.
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(o.getComponent<pf::Rigidbody>(), nullptr);
    auto* p = o.getComponent<sc_object>();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->object);
    EXPECT_TRUE(p->object->transform().isChildOf(o.transform()));
    // The size is settled before the loop, since the loop indexes the pickup's own list with
    // positions taken from kPickupSounds.
    ASSERT_EQ(p->sound.size(), kPickupSounds.size());
    for (size_t i = 0; i < kPickupSounds.size(); ++i) {
        ASSERT_TRUE(p->sound[i]);
        EXPECT_EQ(p->sound[i]->name(), kPickupSounds[i]);
    }
}

// A game world with the render system installed and the build list read, and optionally one scene
// loaded. Tests check ok before they touch the world, because the constructor reports failure only
// through that flag.
struct Loaded {
    test::GameWorld g;
    bool ok = false;
    explicit Loaded(const std::string& scene = "") {
        pf::RenderSystem::install(g.world);
        // Both loaders return something that tests false on success, hence the negations. The
        // scene is tried only after the build list has loaded, and an empty scene name counts as
        // success with no scene loaded.
        ok = !g.scenes->loadBuildList(kBuildList) && (scene.empty() || !g.scenes->loadNow(scene));
    }
};

TEST(PickupContent, DropTemplatesCarryTheirPickupWithTheWeaponOfTheTable) {
    Loaded l("City");
    ASSERT_TRUE(l.ok);
    pf::Object* game = l.g.world.find("Game");
    ASSERT_NE(game, nullptr);
    auto* hub = game->getComponent<sc_game>();
    auto* table = game->getComponent<sc_weapon_info>();
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(table, nullptr);
    // ref points at the hub's own field rather than copying it, so the table below is usable only
    // while the loaded world is alive.
    struct Drop {
        const pf::TemplateRef* ref;
        int type;
        const char* weapon;  // the table entry's name for weapon pickups
    };
    const Drop drops[] = {
        {&hub->health_ob, object_type::health, nullptr},
        {&hub->armor_ob, object_type::armor, nullptr},
        {&hub->pm_ob, object_type::weapon, "PM"},
        {&hub->deagle_ob, object_type::weapon, "Deagle"},
        {&hub->aksu_ob, object_type::weapon, "AKSU"},
        {&hub->ak47_ob, object_type::weapon, "AK-47"},
        {&hub->m4_ob, object_type::weapon, "M4"},
        {&hub->m16_ob, object_type::weapon, "M16"},
        {&hub->lr300_ob, object_type::weapon, "LR-300"},
        {&hub->p90_ob, object_type::weapon, "P90"},
        {&hub->fnt_ob, object_type::weapon, "FNT"},
        {&hub->awp_ob, object_type::weapon, "AWP"},
        {&hub->m60_ob, object_type::weapon, "M60"},
        {&hub->minigun_ob, object_type::weapon, "Minigun"},
        {&hub->rpg_ob, object_type::weapon, "RPG"},
        {&hub->flametower_ob, object_type::weapon, "Flamethrower"},
    };
    for (const Drop& d : drops) {
        // A slot left empty in the hub stops the test here, before the trace and the instantiation
        // dereference it.
        ASSERT_TRUE(*d.ref);
        SCOPED_TRACE((*d.ref)->name());
        // The checks run on a live copy placed in the world, the way a drop would appear, and not
        // on the template.
        pf::Object* o = pf::instantiate(l.g.world, *d.ref->get());
        ASSERT_NE(o, nullptr);
        expectPickupShape(*o);
        auto* p = o->getComponent<sc_object>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, d.type);
        if (d.weapon) {
            // weapon_num is an index into the weapon table. Index 0 is rejected as well as
            // anything past the end, and both bounds are fatal so the lookup below stays in range.
            ASSERT_GT(p->weapon_num, 0);
            ASSERT_LT(p->weapon_num, static_cast<int>(table->weapon.size()));
            EXPECT_EQ(table->weapon[static_cast<size_t>(p->weapon_num)]._name, d.weapon);
        }
    }
    // Money is tested apart from the table because it carries sc_money instead of sc_object and
    // has the opposite physics: a rigidbody and a solid collider, where the other pickups have a
    // trigger and no body.
    ASSERT_TRUE(hub->money_ob);
    pf::Object* cash = pf::instantiate(l.g.world, *hub->money_ob.get());
    ASSERT_NE(cash, nullptr);
    auto* money = cash->getComponent<sc_money>();
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->money, 100);
    ASSERT_NE(cash->getComponent<pf::Rigidbody>(), nullptr);  // thrown by whoever drops it
    ASSERT_NE(cash->getComponent<pf::BoxCollider>(), nullptr);
    EXPECT_FALSE(cash->getComponent<pf::BoxCollider>()->isTrigger);
}

// The parameter is the name of the scene to load.
class EveryCityPickups : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryCityPickups, StandingPickupsAreaDisplayPayZonesAndABreakableBoard) {
    Loaded l(GetParam());
    ASSERT_TRUE(l.ok);
    pf::World& world = l.g.world;
    // Counts pickups by type. Reading a type that was never seen yields 0, so a missing kind shows
    // up as a failed count below.
    std::map<int, int> ofType;
    bool minor = false;
    for (sc_object* p : world.findObjectsOfType<sc_object>()) {
        expectPickupShape(p->Component::object());
        ++ofType[p->type];
        // One weapon pickup with table index 40 or 41 anywhere in the city is enough; the two are
        // not required together.
        minor = minor || (p->type == object_type::weapon && (p->weapon_num == 40 || p->weapon_num == 41));
    }
    for (int type = 0; type <= 3; ++type) EXPECT_GE(ofType[type], 1) << "type " << type;
    EXPECT_TRUE(minor);

    const std::vector<sc_hitarea*> areas = world.findObjectsOfType<sc_hitarea>();
    // Exactly one is demanded, and fatally, because the checks that follow look only at areas[0].
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_FALSE(areas[0]->objects.empty());
    for (const pf::Ref<pf::Object>& o : areas[0]->objects) {
        ASSERT_TRUE(o);
        // The listed objects must be switched off in the scene as loaded, before any frame has
        // run.
        EXPECT_FALSE(o->activeSelf());
    }
    auto* areaBox = areas[0]->getComponent<pf::BoxCollider>();
    ASSERT_NE(areaBox, nullptr);
    EXPECT_TRUE(areaBox->isTrigger);
    EXPECT_EQ(areas[0]->object().layer(), pf::kIgnoreRaycastLayer);

    pf::Object* mobile = world.findIncludingInactive("MobileInput");
    ASSERT_NE(mobile, nullptr);
    auto* input = mobile->getComponent<InputManager>();
    ASSERT_NE(input, nullptr);
    const std::vector<ZoneSailing*> zones = world.findObjectsOfType<ZoneSailing>();
    ASSERT_EQ(zones.size(), 2u);
    int heal = 0, corrupt = 0;
    for (ZoneSailing* z : zones) {
        SCOPED_TRACE(z->object().name());
        // A zone counts towards one total at most. One without CorruptCop and with a CostZone of,
        // say, 50 counts towards neither, so heal stays 0 and the check after the loop fails.
        if (z->CorruptCop)
            ++corrupt;
        else if (z->CostZone == 100)
            ++heal;
        // Both zones must refer to the same button, the one InputManager holds.
        EXPECT_EQ(z->ButtonSail.get(), input->buyHealButton.get());
        ASSERT_TRUE(z->TraderHotdogs);
        auto* box = z->getComponent<pf::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isTrigger);
        EXPECT_EQ(z->object().layer(), pf::kIgnoreRaycastLayer);
        // The trader stands in his zone.
        EXPECT_TRUE(box->bounds().contains(z->TraderHotdogs->transform().position() + pf::Vec3{0, 1, 0}));
    }
    EXPECT_EQ(heal, 1);
    EXPECT_EQ(corrupt, 1);

    const std::vector<sc_destroy_element*> pieces = world.findObjectsOfType<sc_destroy_element>();
    ASSERT_GE(pieces.size(), 1u);
    for (sc_destroy_element* e : pieces) {
        EXPECT_EQ(e->breakForce, 2000);
        EXPECT_NE(e->getComponent<pf::BoxCollider>(), nullptr);
        EXPECT_EQ(e->getComponent<pf::Rigidbody>(), nullptr);  // made when it starts
    }
}

INSTANTIATE_TEST_SUITE_P(Cities, EveryCityPickups, ::testing::Values("SmallCity", "SecondCity", "City"));

TEST(PickupContent, InTheCityThePlayerTakesAPickupAndStandsInAPayZone) {
    Loaded l("City");
    ASSERT_TRUE(l.ok);
    pf::World& world = l.g.world;
    // Lets the scene's objects start and settle. The board checks below depend on it, since the
    // board builds its body and joint only when it starts.
    l.g.frames(30);
    pf::Object* player = world.find("player");
    ASSERT_NE(player, nullptr);
    auto* man = player->getComponent<sc_man>();
    ASSERT_NE(man, nullptr);
    pf::Object* game = world.find("Game");
    ASSERT_NE(game, nullptr);
    auto* ctl = game->getComponent<sc_player>();
    ASSERT_NE(ctl, nullptr);

    // The board became a body held by its joint, and holds.
    pf::Object* board = world.find("BreakableBoard");
    ASSERT_NE(board, nullptr);
    // The reverse of the state at load: once started, the element is gone and a fixed joint has
    // taken its place.
    EXPECT_EQ(board->getComponent<sc_destroy_element>(), nullptr);
    EXPECT_NE(board->getComponent<pf::FixedJoint>(), nullptr);
    // Taken after the settling frames and compared at the end of the test, so a slow sag or a fall
    // shows up.
    const float boardY = board->transform().position().y;

    // Into the health pickup, with little health left.
    pf::Object* health = nullptr;
    for (sc_object* p : world.findObjectsOfType<sc_object>())
        if (p->type == object_type::health) health = &p->Component::object();
    ASSERT_NE(health, nullptr);
    // The Ref turns false once the object is destroyed, which is how the taking is observed. The
    // plain pointer must not be used after the frames below.
    pf::Ref<pf::Object> healthRef = health;
    // Well below the maximum, so the later equality with max_health can come only from a refill.
    man->health = 10;
    player->transform().setPosition(health->transform().position());
    l.g.frames(3);
    EXPECT_FALSE(healthRef);
    EXPECT_EQ(man->health, man->max_health);

    // Into the heal zone: its price and the pay button.
    ZoneSailing* zone = nullptr;
    for (ZoneSailing* z : world.findObjectsOfType<ZoneSailing>())
        if (!z->CorruptCop) zone = z;
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->ButtonSail);
    // Checked before the player moves, so that finding the button active afterwards proves that
    // entering the zone showed it.
    EXPECT_FALSE(zone->ButtonSail->object().activeSelf());
    player->transform().setPosition(zone->transform().position() + pf::Vec3{0, 0, -1.5f});
    l.g.frames(3);
    // The zone's price and kind are expected on the sc_player of the Game object, not on the
    // player's own object.
    EXPECT_EQ(ctl->CostZone, 100);
    EXPECT_FALSE(ctl->CorruptCop);
    EXPECT_TRUE(zone->ButtonSail->object().activeSelf());

    // With the two short runs above, the board has held for 66 frames since its height was noted.
    l.g.frames(60);
    EXPECT_NEAR(board->transform().position().y, boardY, 0.02f);
}

TEST(PickupContent, OneShotEffectsRemoveThemselvesOnceSpent) {
    // Only the build list is loaded, which is enough to fetch templates by name; the world holds
    // no scene objects, so the test makes its own camera.
    Loaded l;
    ASSERT_TRUE(l.ok);
    pf::Object* eye = l.g.world.createObject("Main Camera");
    eye->transform().setPosition({0, 1, -10});
    eye->addComponent<pf::Camera>();
    std::vector<pf::Ref<pf::Object>> effects;
    for (const char* name : {"particle_default", "particle_metal", "particle_water", "particle_wood",
                             "particle_man", "particle_glass", "explosion_smoke", "explosion_flash"}) {
        SCOPED_TRACE(name);
        auto t = l.g.scenes->assets().get<pf::Template>(name);
        ASSERT_NE(t, nullptr);
        pf::InstantiateArgs args;
        args.position = pf::Vec3{0, 1, 0};
        pf::Object* o = pf::instantiate(l.g.world, *t, args);
        ASSERT_NE(o, nullptr);
        EXPECT_NE(o->getComponent<DestroyFinishedParticles>(), nullptr);
        // Kept as Refs so that each can be asked later whether its object still exists.
        effects.push_back(o);
    }
    // Guards against effects that vanish at once: without this check, one that removed itself on
    // its first frame would pass the final test.
    l.g.frames(2);
    for (const pf::Ref<pf::Object>& e : effects) EXPECT_TRUE(e);
    // 1200 frames, an upper limit by which the longest of the effects must have finished and been
    // destroyed.
    l.g.frames(60 * 20);
    for (const pf::Ref<pf::Object>& e : effects) EXPECT_FALSE(e);
}

}  // namespace
}  // namespace city

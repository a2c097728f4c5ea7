// The generated demo content as the game loads it: the build list, the cities and their hub, the weapon
// table, the person templates, the people's animator controller, and a generator that writes the same bytes
// on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_place_death.h"
#include "core/sc_spawner.h"
#include "core/sc_weapon_info.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "platform/scene/scene_io.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/sc_player.h"
#include "tests/support/game_world.h"
#include "tests/support/temp_dir.h"
#include "weapons/sc_weapon.h"

namespace city {
namespace {

namespace fs = std::filesystem;

// Loads the generated content through the real scene loader and checks it at three levels: whole
// cities with their hub tables, single templates built into the world, and the animator controller
// driven by its parameters. DemoContent loads just the build list, which already makes the assets
// available, and each test then loads a scene or builds a template as it needs. Drive adds a bare
// animator on which the state tests set parameters and step time, so their results depend on the
// order of those calls. The last test runs the generator executable into temporary folders and
// compares the files byte by byte.
const std::string kContent = CITY_CONTENT_DIR;
const std::string kBuildList = kContent + "/buildlist.json";
const char* const kPersonTemplates[] = {"man_cop", "man_civilian_a", "man_civilian_b"};

class DemoContent : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt); }

    // Null when no asset of that name is found, which make() turns into a failure.
    std::shared_ptr<pf::Template> tpl(const std::string& name) {
        return g.scenes->assets().get<pf::Template>(name);
    }
    // A template's copy in the world; null (and a failure) when it is missing or does not build.
    pf::Object* make(const std::string& name) {
        auto t = tpl(name);
        if (!t) {
            // The ASSERT macros return without a value and so cannot be used in a function that
            // returns a pointer. The failure is recorded here and the caller gets null.
            ADD_FAILURE() << "no template " << name;
            return nullptr;
        }
        pf::Object* o = pf::instantiate(g.world, *t);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    // Goes through the template's name, so the name must also resolve in the asset table. An empty
    // reference gives null without recording a failure, so a caller that needs the object has to
    // check the result.
    pf::Object* makeOf(const pf::TemplateRef& ref) { return ref ? make(ref->name()) : nullptr; }

    test::GameWorld g;
};

// Keeps the order in which the components sit on the object, which the hub test compares as well.
std::vector<std::string> componentTypes(const pf::Object& o) {
    std::vector<std::string> out;
    for (auto& c : o.components()) out.push_back(c->typeInfo().name);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(DemoContent, TheBuildListNamesTheScenesInIndexOrder) {
    std::vector<std::string> names;
    for (const auto& s : g.scenes->buildList()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Splash", "SmallCity", "SecondCity", "City", "Loading"}));
    // "missionZero" names the first game scene by index 3 when it is absent.
    EXPECT_EQ(g.scenes->indexOf("City"), 3);
    // A name outside the build list gives -1.
    EXPECT_EQ(g.scenes->indexOf("Menu"), -1);
    for (const char* kind : {"Metal", "Wood", "Water", "Glass", "man"})
        EXPECT_TRUE(g.scenes->assets().get<pf::PhysicMaterial>(kind)) << kind;
}

TEST_F(DemoContent, TheSplashIsACameraOnly) {
    ASSERT_EQ(g.scenes->loadNow("Splash"), std::nullopt);
    // The count is exact, so any further root object in the scene fails the test before the camera
    // is looked at.
    auto roots = g.world.rootObjects();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_TRUE(roots[0]->compareTag("MainCamera"));
    EXPECT_NE(roots[0]->getComponent<pf::Camera>(), nullptr);
}

// What every city carries: the hub first with its components in order and its tables filled.
class EveryCity : public DemoContent, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryCity, LoadsWithTheHubFirstAndItsTablesFilled) {
    ASSERT_EQ(g.scenes->loadNow(GetParam()), std::nullopt);
    EXPECT_EQ(g.scenes->activeSceneName(), GetParam());
    auto roots = g.world.rootObjects();
    // Makes the fixed indexes 0 and 1 used below valid.
    ASSERT_GE(roots.size(), 3u);
    pf::Object* game = roots[0];
    ASSERT_EQ(game->name(), "Game");
    // Vectors are compared, so an added, missing or reordered component fails.
    EXPECT_EQ(componentTypes(*game), (std::vector<std::string>{"sc_game", "sc_info", "sc_weapon_info",
                                                               "sc_spawner", "sc_player", "sc_patches"}));
    EXPECT_EQ(roots[1]->name(), "MobileInput");
    // The search covers inactive objects too, so a minimap that is merely switched off would also
    // fail.
    EXPECT_EQ(g.world.findIncludingInactive("MiniMap"), nullptr);

    auto* hub = game->getComponent<sc_game>();
    // Each size travels with its table's name, so that a mismatch says which table is wrong.
    const std::pair<const char*, size_t> clipTables[] = {
        {"sound_step_default", hub->sound_step_default.size()},
        {"sound_step_metal", hub->sound_step_metal.size()},
        {"sound_step_wood", hub->sound_step_wood.size()},
        {"sound_step_water", hub->sound_step_water.size()},
        {"sound_car_crush", hub->sound_car_crush.size()},
        {"man_hit_car", hub->man_hit_car.size()},
        {"sound_kick", hub->sound_kick.size()},
        {"sound_effect", hub->sound_effect.size()}};
    // Looked up with at(), which throws for an unknown name. A table added to the list above needs
    // a row here too.
    const std::map<std::string, size_t> want{
        {"sound_step_default", 3}, {"sound_step_metal", 3}, {"sound_step_wood", 3}, {"sound_step_water", 3},
        {"sound_car_crush", 2},    {"man_hit_car", 1},      {"sound_kick", 8},      {"sound_effect", 1}};
    for (auto [name, size] : clipTables) EXPECT_EQ(size, want.at(name)) << name;
    // A clip must be present and also hold sound data; an empty one does not pass.
    for (auto* list : {&hub->sound_step_default, &hub->sound_step_metal, &hub->sound_step_wood,
                       &hub->sound_step_water, &hub->sound_kick})
        for (auto& clip : *list) EXPECT_TRUE(clip && clip->samples() > 0);
    EXPECT_TRUE(hub->sound_skid);
    EXPECT_TRUE(hub->sound_parachute);
    EXPECT_TRUE(hub->tex_healthbar1);
    EXPECT_TRUE(hub->tex_healthbar2);

    // One death cry set and four voice sets for every character type a person of the scene or a template
    // uses.
    std::set<int> types;
    // Gathers the types in use before checking the sound tables. The set leaves one entry per
    // type, however many people share it.
    for (sc_man* m : g.world.findObjectsOfType<sc_man>(true)) types.insert(m->man);
    // The templates are built to read their type, and the copies stay in the world for the rest of
    // the test.
    for (const char* t : kPersonTemplates) types.insert(make(t)->getComponent<sc_man>()->man);
    for (int t : types) {
        // The type is an index into the table, so the bound is checked first: type 2 needs at
        // least three entries.
        ASSERT_LT(static_cast<size_t>(t), hub->sound_death.size());
        EXPECT_EQ(hub->sound_death[static_cast<size_t>(t)].sound.size(), 2u);
        ASSERT_LT(static_cast<size_t>(t), hub->sound_voice.size());
        ASSERT_EQ(hub->sound_voice[static_cast<size_t>(t)].voice.size(), 4u);
        for (auto& v : hub->sound_voice[static_cast<size_t>(t)].voice) EXPECT_FALSE(v.sound.empty());
    }

    ASSERT_EQ(hub->grenade.size(), 1u);
    pf::Object* grenade = makeOf(hub->grenade[0]);
    ASSERT_NE(grenade, nullptr);
    EXPECT_NE(grenade->getComponent<pf::Rigidbody>(), nullptr);
    EXPECT_NE(grenade->getComponent<pf::SphereCollider>(), nullptr);

    ASSERT_EQ(hub->decal.size(), 6u);
    for (size_t i = 0; i < hub->decal.size(); ++i) {
        EXPECT_TRUE(hub->decal[i].particle) << i;
        EXPECT_EQ(hub->decal[i].sound.size(), 1u) << i;
        EXPECT_EQ(hub->decal[i].decal.size(), i == 5 ? 1u : 0u) << i;  // only glass leaves a mark
    }
    ASSERT_EQ(hub->object.size(), 4u);
    for (auto& prop : hub->object) EXPECT_TRUE(prop);

    ASSERT_EQ(hub->helecopter_point.size(), 1u);
    EXPECT_TRUE(hub->helecopter_point[0]);
    // The lists about the helicopter each have one slot for the one landing point. The slot exists
    // but is inactive and holds no object yet.
    EXPECT_EQ(hub->helecopter_active, std::vector<bool>{false});
    EXPECT_EQ(hub->helecopter.size(), 1u);
    EXPECT_FALSE(hub->helecopter[0]);
    ASSERT_EQ(hub->helecopter_ob.size(), 1u);
    EXPECT_FALSE(hub->helecopter_ob[0]);
    EXPECT_EQ(hub->car_color.size(), 3u);
    EXPECT_EQ(hub->car_colorran, 1);

    pf::Object* rig = g.world.find("Camera");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(hub->_camera.get(), rig);
    ASSERT_TRUE(hub->fog);
    EXPECT_EQ(hub->fog->name(), "Fog");
    // As a child of the rig, the fog moves along with the camera.
    EXPECT_EQ(hub->fog->transform().parent(), &rig->transform());
    pf::Object* mainCam = g.world.find("Camera/camera_child/Main Camera");
    ASSERT_NE(mainCam, nullptr);
    EXPECT_TRUE(mainCam->compareTag("MainCamera"));
    EXPECT_NE(mainCam->getComponent<pf::Camera>(), nullptr);
    EXPECT_NE(mainCam->getComponent<pf::AudioListener>(), nullptr);
    // The driving rig shares the pivot, off until the seat logic switches it on.
    const auto* drivingRig = rig->getComponent<city::CarCameraQuennelVersion>();
    ASSERT_NE(drivingRig, nullptr);
    EXPECT_FALSE(drivingRig->enabled());
    // The driving rig steers the same camera object that was found by its path above.
    EXPECT_EQ(drivingRig->MainCam.get(), mainCam);

    ASSERT_EQ(hub->spawn_player_point.size(), 3u);
    EXPECT_EQ(hub->spawn_player_point[0]->name(), "House0Spawn");
    EXPECT_EQ(hub->spawn_player_point[1]->name(), "House1Spawn");
    // The list keeps its third slot although no point is assigned to it.
    EXPECT_FALSE(hub->spawn_player_point[2]);
    ASSERT_TRUE(hub->HomePoint);
    ASSERT_TRUE(hub->PoliceDedaptmentPoint);

    // Building the templates shows that they can be instantiated, not just that the reference is
    // set.
    pf::Object* pd = makeOf(hub->place_death_ob);
    ASSERT_NE(pd, nullptr);
    ASSERT_NE(pd->getComponent<sc_place_death>(), nullptr);
    EXPECT_EQ(pd->getComponent<sc_place_death>()->car_count, 2);
    pf::Object* holder = makeOf(hub->weapon_ob);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->name(), "weapon_holder");
    EXPECT_NE(holder->transform().find("create_point"), nullptr);
    for (const pf::TemplateRef* drop :
         {&hub->health_ob, &hub->armor_ob, &hub->money_ob, &hub->ak47_ob, &hub->aksu_ob, &hub->awp_ob,
          &hub->deagle_ob, &hub->flametower_ob, &hub->fnt_ob, &hub->lr300_ob, &hub->m4_ob, &hub->m16_ob,
          &hub->m60_ob, &hub->minigun_ob, &hub->p90_ob, &hub->pm_ob, &hub->rpg_ob})
        EXPECT_TRUE(*drop);

    EXPECT_EQ(hub->script_path.get(), game->getComponent<sc_patches>());
    pf::Object* mobile = roots[1];
    // Takes the addresses of the hub's own references, so one loop can check that each is set and
    // is a direct child of MobileInput.
    for (auto* input : {&hub->PlayerInput, &hub->CarInput, &hub->BoatInput, &hub->BackCameraButton,
                        &hub->BackCameraButton2}) {
        ASSERT_TRUE(*input);
        EXPECT_EQ((*input)->transform().parent(), &mobile->transform());
    }
    EXPECT_EQ(hub->PlayerInput->name(), "PlayerInput");
    EXPECT_EQ(hub->CarInput->name(), "CarInput");
    EXPECT_EQ(hub->BoatInput->name(), "BoatInput");
    // The back buttons are present in the scene but start switched off.
    EXPECT_FALSE(hub->BackCameraButton->activeSelf());
    EXPECT_FALSE(hub->BackCameraButton2->activeSelf());
    EXPECT_GE(hub->lanternsList.size(), 3u);
    for (auto& lamp : hub->lanternsList) EXPECT_TRUE(lamp && lamp->compareTag("Lantern"));

    auto* info = game->getComponent<sc_info>();
    ASSERT_GE(info->man_ob.size(), 3u);
    // The first person template is the cop, and the loop below requires that none of the others
    // is.
    EXPECT_TRUE(makeOf(info->man_ob[0])->getComponent<sc_man>()->cop);
    for (size_t i = 1; i < info->man_ob.size(); ++i)
        EXPECT_FALSE(makeOf(info->man_ob[i])->getComponent<sc_man>()->cop) << i;
    EXPECT_EQ(info->car_ob.size(), 3u);
    EXPECT_TRUE(info->boat_ob.empty());
    EXPECT_TRUE(info->car_shop.empty());
    ASSERT_EQ(info->man.size(), 5u);
    EXPECT_EQ(info->man[0].man, (std::vector<int>{1, 2}));
    EXPECT_EQ(info->man[4].man, (std::vector<int>{0}));

    pf::Object* player = g.world.find("player");
    ASSERT_NE(player, nullptr);
    // The spawner and the player component must both refer to the one player object in the scene.
    EXPECT_EQ(game->getComponent<sc_spawner>()->Player.get(), player);
    EXPECT_EQ(game->getComponent<sc_player>()->player.get(), player);
}

INSTANTIATE_TEST_SUITE_P(Cities, EveryCity, ::testing::Values("SmallCity", "SecondCity", "City"));

TEST_F(DemoContent, TheDemoCityHasGroundStreetsBuildingsPropsAndLight) {
    ASSERT_EQ(g.scenes->sceneCount(), 5);
    // Goes by position, because index 3 is how the first game scene is picked when a name is
    // absent. The next line shows which scene that is.
    ASSERT_EQ(g.scenes->loadNow(g.scenes->buildList()[3].name), std::nullopt);
    EXPECT_EQ(g.scenes->activeSceneName(), "City");

    pf::Object* terrain = g.world.find("Terrain");
    ASSERT_NE(terrain, nullptr);
    auto* field = terrain->getComponent<pf::TerrainCollider>();
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->size.x, 200);
    EXPECT_GE(field->size.z, 200);
    // The ground is flat at height 0, which is what lets the buildings below be checked against y
    // = 0.
    for (float h : field->heights) EXPECT_EQ(h, 0);
    EXPECT_FALSE(terrain->getComponentsInChildren<pf::MeshRenderer>().empty());

    auto roads = g.world.findAllWithTag("road");
    EXPECT_GE(roads.size(), 12u);
    for (pf::Object* r : roads) {
        EXPECT_NE(r->getComponent<pf::MeshRenderer>(), nullptr);
        // Roads are drawn but do not take part in collisions.
        EXPECT_EQ(r->getComponent<pf::Collider>(), nullptr);
    }

    // Buildings: occluders on layer 11 whose origin is on the ground under the footprint's centre.
    int buildings = 0;
    // Walks the whole hierarchy, since buildings are recognised by name and need not be root
    // objects.
    for (pf::Object* o : g.world.preOrder(false)) {
        if (o->name() != "Building") continue;
        ++buildings;
        EXPECT_EQ(o->layer(), 11);
        auto* box = o->getComponent<pf::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_FLOAT_EQ(o->transform().position().y, 0);
        EXPECT_FLOAT_EQ(box->center.x, 0);
        EXPECT_FLOAT_EQ(box->center.z, 0);
        // With the origin on the ground, the box must start there: a building 12 high needs its
        // centre at 6 to span 0 to 12.
        EXPECT_FLOAT_EQ(box->center.y, box->size.y / 2);
    }
    EXPECT_GE(buildings, 20);

    // Counts colliders per material name. Colliders without a material are left out.
    std::map<std::string, int> surfaces;
    for (pf::Collider* c : g.world.findObjectsOfType<pf::Collider>(true))
        if (c->material) ++surfaces[c->material->name()];
    // Indexing the map with a name it lacks inserts a count of 0, so an absent surface fails the
    // comparison like any other wrong count.
    for (const char* s : {"Metal", "Wood", "Water", "Glass", "man"}) EXPECT_GT(surfaces[s], 0) << s;

    int directional = 0;
    // The comparison adds 1 for a directional light and 0 for other kinds.
    for (pf::Light* l : g.world.findObjectsOfType<pf::Light>())
        directional += l->type == pf::LightType::Directional;
    EXPECT_EQ(directional, 1);
    auto* settings = g.world.findObjectOfType<pf::SceneRenderSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->settings.fog);

    // The player, and the people placed on the pavements.
    pf::Object* player = g.world.find("player");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->compareTag("Player"));
    auto* man = player->getComponent<sc_man>();
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->player_sc.get(), g.world.find("Game")->getComponent<sc_player>());
    EXPECT_GT(man->TimeForHPRecovery, 0);
    EXPECT_EQ(man->man, 0);
    EXPECT_EQ(man->max_health, 100);
    EXPECT_EQ(man->health, 100);
    ASSERT_TRUE(man->MoreGames);
    EXPECT_EQ(man->MoreGames->name(), "MoreGames");
    // Both objects belong to the player and start switched off. Being a descendant at any depth is
    // enough.
    for (auto* hidden : {&man->armor_ob, &man->parachute_ob}) {
        ASSERT_TRUE(*hidden);
        EXPECT_FALSE((*hidden)->activeSelf());
        EXPECT_TRUE((*hidden)->transform().isChildOf(player->transform()));
    }
    ASSERT_TRUE(man->hand_r);
    EXPECT_EQ(man->hand_r->name(), "Hand_R");
    EXPECT_NE(man->hand_r->transform().find("weapon_holder/create_point"), nullptr);
    // The player must not be driven by the bot component that the person templates carry.
    EXPECT_EQ(player->getComponent<sc_bot>(), nullptr);

    auto people = g.world.findAllWithTag("man");
    int npcs = 0;
    // Tagged objects below another object, or without an sc_man, are not counted. The player is
    // tagged "Player" and so stays out of this list.
    for (pf::Object* p : people)
        if (!p->transform().parent() && p->getComponent<sc_man>()) ++npcs;
    EXPECT_GE(npcs, 6);
    EXPECT_LE(npcs, 14);  // with the two traders of the pay zones
}

TEST_F(DemoContent, TheWeaponTableHasAnUnarmedEntryAndArmedEntriesWithModels) {
    ASSERT_EQ(g.scenes->loadNow("City"), std::nullopt);
    auto& table = g.world.find("Game")->getComponent<sc_weapon_info>()->weapon;
    ASSERT_GE(table.size(), 42u);
    EXPECT_FALSE(table[0].prefab);
    EXPECT_EQ(table[0].index, 0);
    // Several weapons may share a model. The set remembers the names already built, so each model
    // is instantiated once.
    std::set<std::string> modelsChecked;
    for (size_t i = 1; i < table.size(); ++i) {
        const ClassWeapon& w = table[i];
        SCOPED_TRACE("weapon " + std::to_string(i) + " " + w._name);
        // An entry's stored index must equal its position, because the table is read by position.
        EXPECT_EQ(w.index, static_cast<int>(i));
        EXPECT_FALSE(w._name.empty());
        EXPECT_GE(w.type, 1);
        EXPECT_LE(w.type, 3);
        EXPECT_GE(w.cross, 1);
        EXPECT_LE(w.cross, 3);
        EXPECT_TRUE(w.bullet);
        EXPECT_TRUE(w.image);
        EXPECT_TRUE(w.sound_shoot);
        EXPECT_GT(w.range, 0);
        EXPECT_GT(w.bot_rate, 0);
        // The maximum must be strictly larger, so each weapon leaves some room between its two
        // limits.
        EXPECT_GT(w.max_return, w.min_return);
        EXPECT_GT(w.recovery_return, 0);
        EXPECT_GT(w.fire_rate, 0);
        EXPECT_GT(w.bullets, 0);
        EXPECT_GT(w.clips, 0);
        EXPECT_GT(w.max_bullets, 0);
        EXPECT_GT(w.max_clips, 0);
        EXPECT_GT(w.power, 0);
        EXPECT_GT(w.force, 0);
        EXPECT_GT(w.bullet_speed, 0);
        // Ends the test if there is no model, because its name is read on the next line.
        ASSERT_TRUE(w.prefab);
        // insert() reports false for a name seen before. Only the model check is skipped then,
        // since this entry's own values have been checked above.
        if (!modelsChecked.insert(w.prefab->name()).second) continue;
        pf::Object* model = makeOf(w.prefab);
        ASSERT_NE(model, nullptr);
        for (const char* child : {"shoot_point", "muzzle_flash", "particle"})
            EXPECT_NE(model->transform().find(child), nullptr) << child;
    }
    EXPECT_GE(modelsChecked.size(), 3u);
    EXPECT_EQ(table[40].type, 1);  // the minor pistols
    EXPECT_EQ(table[41].type, 1);
}

TEST_F(DemoContent, EveryPersonTemplateHasTheBonesTheTagAndTheComponents) {
    for (const char* name : kPersonTemplates) {
        SCOPED_TRACE(name);
        pf::Object* p = make(name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->compareTag("man"));
        auto types = componentTypes(*p);
        for (const char* t : {"sc_man", "Rigidbody", "CapsuleCollider", "Animator", "AudioSource",
                              "sc_RagDoll1", "sc_bot", "sc_weapon"})
            EXPECT_TRUE(has(types, t)) << t;

        auto* body = p->getComponent<pf::Rigidbody>();
        EXPECT_FLOAT_EQ(body->mass, 70);
        // Masking first lets other constraint bits be set, but every rotation axis must be frozen.
        EXPECT_EQ(body->constraints & pf::kFreezeRotation, pf::kFreezeRotation);
        auto* capsule = p->getComponent<pf::CapsuleCollider>();
        EXPECT_FLOAT_EQ(capsule->height, 1.8f);
        EXPECT_FLOAT_EQ(capsule->radius, 0.3f);
        // Half of the 1.8 height, so the capsule's lower end is at the person's origin.
        EXPECT_FLOAT_EQ(capsule->center.y, 0.9f);
        // The reported name carries the "(Instance)" suffix, so a comparison with plain "man"
        // would not match here.
        EXPECT_EQ(capsule->materialName(), "man (Instance)");
        auto* animator = p->getComponent<pf::Animator>();
        ASSERT_TRUE(animator->controller);
        EXPECT_EQ(animator->controller->name(), "man");
        auto sources = p->getComponents<pf::AudioSource>();
        // Exactly one source, and it stays silent until something plays it.
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_FALSE(sources[0]->playOnAwake);

        // The path names every bone from the root down, so a renamed or moved bone anywhere along
        // it gives null.
        pf::Transform* spine = p->transform().find("Root_int/Body_int/Spine_int");
        ASSERT_NE(spine, nullptr);
        EXPECT_NE(spine->find("Head"), nullptr);
        pf::Transform* hand = spine->find("UpperArm_R/Hand_R");
        ASSERT_NE(hand, nullptr);
        EXPECT_NE(spine->find("UpperArm_L/Hand_L"), nullptr);
        EXPECT_NE(p->transform().find("Root_int/Body_int/Thigh_L/Calf_L"), nullptr);
        EXPECT_NE(p->transform().find("Root_int/Body_int/Thigh_R/Calf_R"), nullptr);
        EXPECT_GE(p->getComponentsInChildren<pf::MeshRenderer>(true).size(), 10u);

        auto* man = p->getComponent<sc_man>();
        EXPECT_FLOAT_EQ(man->distance_percent, 1);
        EXPECT_EQ(man->ws_index, 50);
        EXPECT_EQ(man->money, 100);
        EXPECT_EQ(man->max_health, 100);
        EXPECT_EQ(man->health, 100);
        // The references must lead to bones of this copy, not to objects of the template or of
        // another person.
        EXPECT_EQ(man->hand_r.get(), &hand->object());
        EXPECT_EQ(man->bip_target.get(), &spine->object());
        EXPECT_EQ(p->getComponent<sc_RagDoll1>()->CapsulBodyCollider.get(),
                  p->getComponent<pf::CapsuleCollider>());

        auto* weapons = p->getComponent<sc_weapon>();
        auto* cop = p->getComponent<sc_cop>();
        // The flag and the component must agree: a cop without sc_cop fails, and so does a
        // civilian who has it.
        EXPECT_EQ(man->cop, cop != nullptr);
        EXPECT_EQ(weapons->enabled(), man->cop);  // civilians go unarmed
        // The rest concerns a cop's weapons, and cop is null for civilians.
        if (!man->cop) continue;
        ASSERT_EQ(cop->weapon.size(), 2u);
        // Numbers from 1 to 41 are allowed: 0 is the unarmed entry, and the weapon table is
        // checked elsewhere to have at least 42 entries.
        for (int w : cop->weapon) {
            EXPECT_GT(w, 0);
            EXPECT_LT(w, 42);
        }
        // A cop starts with the unarmed entry alone in his inventory. The numbers in cop->weapon
        // are a separate list.
        ASSERT_EQ(weapons->weapon.size(), 1u);
        EXPECT_EQ(weapons->weapon[0].index, 0);
        ASSERT_TRUE(weapons->weapon_ob);
        EXPECT_EQ(weapons->weapon_ob->name(), "weapon_holder");
        // The holder has to be a direct child of the hand bone, so that it follows the hand's
        // movement.
        EXPECT_EQ(weapons->weapon_ob->transform().parent(), hand);
        EXPECT_NE(weapons->weapon_ob->transform().find("create_point"), nullptr);
    }
}

// ---- the animator controller ----

struct StateCase {
    int layer;
    const char* state;
};

TEST_F(DemoContent, TheControllerHasEveryStateAndParameterTheGameNames) {
    auto ctl = g.scenes->assets().get<pf::AnimatorController>("man");
    ASSERT_TRUE(ctl);
    // States are looked up within a layer, so each name is listed with its layer number. All but
    // "Grenade" are in the base layer.
    const StateCase states[] = {{0, "idle"},
                                {0, "walk"},
                                {0, "run"},
                                {0, "kick_1"},
                                {0, "kick_2"},
                                {0, "kick_3"},
                                {0, "jump"},
                                {0, "fall"},
                                {0, "swim"},
                                {0, "parachute"},
                                {0, "activity"},
                                {0, "stand_up_front"},
                                {0, "stand_up_back"},
                                {0, "fly_car"},
                                {0, "open_right_door"},
                                {0, "out_car"},
                                {0, "siting_car_right"},
                                {0, "out_car_right"},
                                {0, "out_car_jump"},
                                {4, "Grenade"}};
    for (const StateCase& s : states) EXPECT_GE(ctl->stateIndex(s.layer, s.state), 0) << s.state;

    // Names are matched exactly as spelled: "dooor_direction" is a parameter of its own beside
    // "door_direction", and both must exist.
    const std::pair<const char*, pf::AnimParamType> params[] = {
        {"doing", pf::AnimParamType::Int},          {"condition", pf::AnimParamType::Int},
        {"kick", pf::AnimParamType::Int},           {"place", pf::AnimParamType::Int},
        {"door_direction", pf::AnimParamType::Int}, {"dooor_direction", pf::AnimParamType::Int},
        {"car_out_type", pf::AnimParamType::Int},   {"stand_up", pf::AnimParamType::Int},
        {"weapon", pf::AnimParamType::Int},         {"direction_x", pf::AnimParamType::Float},
        {"direction_z", pf::AnimParamType::Float},  {"speed", pf::AnimParamType::Float},
        {"rotation_y", pf::AnimParamType::Float},   {"aim_ver", pf::AnimParamType::Float},
        {"bike_side", pf::AnimParamType::Float},    {"magnitude", pf::AnimParamType::Float},
        {"grounded", pf::AnimParamType::Bool},      {"run", pf::AnimParamType::Bool},
        {"jump", pf::AnimParamType::Bool},          {"fire", pf::AnimParamType::Bool},
        {"shot", pf::AnimParamType::Bool},          {"reload", pf::AnimParamType::Bool},
        {"grenade", pf::AnimParamType::Bool}};
    for (auto [name, type] : params) {
        int i = ctl->parameterIndex(name);
        // A missing parameter gives a negative index, which must not reach the cast below.
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(ctl->parameters()[static_cast<size_t>(i)].type, type) << name;
    }

    // Every state of every layer can be reached from the layer's default state.
    for (const auto& layer : ctl->layers()) {
        // A breadth-first search from the default state. It follows the transitions alone and
        // ignores their conditions, so it proves that a path exists, while the Drive tests show
        // that the parameters open it.
        std::set<int> seen{layer.defaultState};
        std::queue<int> todo;
        todo.push(layer.defaultState);
        while (!todo.empty()) {
            int s = todo.front();
            todo.pop();
            // A negative from marks a transition that can start in any state. insert() is true
            // only for a state not seen before, so loops in the graph do not keep the search
            // going.
            for (const auto& t : layer.transitions)
                if ((t.from == s || t.from < 0) && seen.insert(t.to).second) todo.push(t.to);
        }
        for (size_t s = 0; s < layer.states.size(); ++s)
            EXPECT_TRUE(seen.count(static_cast<int>(s))) << layer.name << ": " << layer.states[s].name;
    }
}

// Degrees about x of a bone's local rotation, in -180..180 (positive swings a hanging limb backward).
float swingOf(const pf::Object& bone) {
    // Euler angles can describe a swing past 90 degrees with y turned to 180 and x mirrored. A
    // swing of -100 then reads x = 280, y = 180, and 180 - 280 gives -100 again. An ordinary x of
    // 330 with y near 0 becomes -30.
    const pf::Vec3 e = bone.transform().localRotation().eulerAngles();
    float x = std::fabs(e.y - 180) < 1 ? 180 - e.x : e.x;
    return x > 180 ? x - 360 : x;
}

TEST_F(DemoContent, EveryStatePlaysAClipOnThePersonsBones) {
    auto ctl = g.scenes->assets().get<pf::AnimatorController>("man");
    ASSERT_TRUE(ctl);
    // The resting states of the upper layers leave the bones to the layers below; every other state moves
    // them.
    for (size_t l = 0; l < ctl->layers().size(); ++l)
        for (const auto& s : ctl->layers()[l].states) {
            // Only layers above the base may have resting states. A state called "none" in layer 0
            // would still need a clip.
            const bool rest = l > 0 && (s.name == "none" || s.name == "unarmed");
            // Checks both directions at once: a resting state must have no clip, and any other
            // state must have one.
            EXPECT_EQ(s.clip >= 0, !rest) << ctl->layers()[l].name << ": " << s.name;
            if (s.clip >= 0) {
                // A clip without curves would play but move nothing.
                EXPECT_FALSE(ctl->clips()[static_cast<size_t>(s.clip)].curves.empty()) << s.name;
            }
        }
    for (const char* name : kPersonTemplates) {
        pf::Object* p = make(name);
        ASSERT_NE(p, nullptr);
        auto* a = p->getComponent<pf::Animator>();
        // Bones are bound during a step, so boundBone() is asked only after one has run.
        a->step(1.f / 60);
        for (size_t b = 0; b < ctl->bones().size(); ++b)
            EXPECT_NE(a->boundBone(static_cast<int>(b)), nullptr) << name << ": " << ctl->bones()[b];
    }
}

TEST_F(DemoContent, LegsSwingArmsCounterSwingAndAKickKicks) {
    pf::Object* p = make("man_civilian_a");
    ASSERT_NE(p, nullptr);
    auto* a = p->getComponent<pf::Animator>();
    a->step(1.f / 60);  // binds the bones
    // Finds a bone by its place in the controller's bone list and returns the object bound to it,
    // or null when the name is unknown or unbound.
    auto find = [&](const std::string& n) -> pf::Object* {
        for (int b = 0; b < static_cast<int>(a->controller->bones().size()); ++b)
            if (a->controller->bones()[static_cast<size_t>(b)] == n)
                if (pf::Transform* t = a->boundBone(b)) return &t->object();
        return nullptr;
    };
    auto steps = [&](float seconds) {
        // Rounds to whole frames, so that 0.25 s gives 15 steps and 0.1 s gives 6.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) a->step(1.f / 60);
    };
    pf::Object *thighL = find("Thigh_L"), *thighR = find("Thigh_R"), *armL = find("UpperArm_L"),
               *armR = find("UpperArm_R");
    ASSERT_TRUE(thighL && thighR && armL && armR);

    a->setFloat("speed", 1);
    // One second is enough to leave idle and be walking before the samples are taken.
    steps(1);
    ASSERT_EQ(a->currentState().name, "walk");
    // A quarter of a step apart, through one stride: the legs swing opposite ways, each arm against its leg.
    float reachL = 0, reachR = 0;
    for (int k = 0; k < 4; ++k) {
        steps(0.25f);
        const float l = swingOf(*thighL), r = swingOf(*thighR);
        reachL = std::max(reachL, std::fabs(l));
        reachR = std::max(reachR, std::fabs(r));
        // Near the middle of a swing the angles are about zero and their signs say little, so
        // samples within 5 degrees are skipped. Beyond that a negative product means opposite
        // directions: 20 and -20 give -400.
        if (std::fabs(l) > 5) {
            EXPECT_LT(l * r, 0) << "legs at " << l << " and " << r;
            EXPECT_LT(l * swingOf(*armL), 0) << "left arm with the left leg";
            EXPECT_LT(r * swingOf(*armR), 0) << "right arm with the right leg";
        }
    }
    // A reach above 15 also proves that at least one sample passed the 5 degree limit, so the sign
    // checks above did run.
    EXPECT_GT(reachL, 15);
    EXPECT_GT(reachR, 15);

    // The first kick has the right leg up in front at the middle of the kick, when the hit is checked.
    a->setFloat("speed", 0);
    // Both values are needed: doing 1 means fighting, and kick chooses which kick is played.
    a->setInt("doing", 1);
    a->setInt("kick", 1);
    // Long enough to enter the kick, yet short of its middle. The loop further down then steps
    // frame by frame to the halfway point.
    steps(0.1f);
    ASSERT_EQ(a->currentState().name, "kick_1");
    while (a->currentState().normalizedTime < 0.5f) a->step(1.f / 60);
    // Forward is negative, so the raised thigh must be past -60 while the other stays above -20.
    EXPECT_LT(swingOf(*thighR), -60) << "the kicking thigh is raised forward";
    EXPECT_GT(swingOf(*thighL), -20) << "the standing leg stays down";
}

// The state a person's animator reaches when the character sets the parameters, frame by frame.
class Drive : public DemoContent {
  protected:
    void SetUp() override {
        // Must come first, because the controller fetched below is available only once the build
        // list is loaded.
        DemoContent::SetUp();
        // A bare object without a skeleton is enough, since these tests read state names and
        // times, not poses.
        pf::Object* o = g.world.createObject("person");
        a = o->addComponent<pf::Animator>();
        a->controller.ptr = g.scenes->assets().get<pf::AnimatorController>("man");
        ASSERT_TRUE(a->controller);
    }
    // Steps the animator `seconds` in 1/60 s frames.
    std::string after(float seconds, int layer = 0) {
        // Whole frames only: 0.5 s is 30 steps. Parameters set before the call take effect during
        // these steps, and time carries over from one call to the next.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) a->step(1.f / 60);
        return std::string(a->currentState(layer).name);
    }
    pf::Animator* a = nullptr;
};

TEST_F(Drive, StandingMovingAndFighting) {
    EXPECT_EQ(after(0.1f), "idle");
    a->setFloat("speed", 1);
    EXPECT_EQ(after(0.5f), "walk");
    a->setBool("run", true);
    EXPECT_EQ(after(0.5f), "run");
    // run is still true here, so this shows that a speed of 0 alone brings the person back to
    // idle.
    a->setFloat("speed", 0);
    EXPECT_EQ(after(0.5f), "idle");
    // doing stays 1 throughout, so kicks 2 and 3 are reached straight from the kick before,
    // without passing through idle.
    for (int k = 1; k <= 3; ++k) {
        a->setInt("doing", 1);
        a->setInt("kick", k);
        EXPECT_EQ(after(0.2f), "kick_" + std::to_string(k));
    }
    // Read from the third kick, the state the loop ended in.
    const float length = a->currentState().length;
    EXPECT_NEAR(length, 0.8f, 0.2f);
    // With the 0.2 s already played this makes 1.2 s, longer than the 1.0 s that the check above
    // allows for the kick. The state must therefore hold at its end.
    EXPECT_EQ(after(1.0f), "kick_3");  // held while the fight goes on
    // Leaving the fight is what ends the hold; the kick number may stay as it is.
    a->setInt("doing", 0);
    EXPECT_EQ(after(0.5f), "idle");
}

TEST_F(Drive, EachDoingValueReachesItsState) {
    struct Case {
        int doing, standUp;
        const char* state;
    };
    // stand_up matters only for doing 5, where 0 and 1 choose between the front and the back.
    const Case cases[] = {{2, 0, "jump"},          {3, 0, "fall"},      {5, 0, "stand_up_front"},
                          {5, 1, "stand_up_back"}, {6, 0, "fly_car"},   {7, 0, "activity"},
                          {8, 0, "swim"},          {15, 0, "parachute"}};
    for (const Case& c : cases) {
        a->setInt("doing", c.doing);
        a->setInt("stand_up", c.standUp);
        EXPECT_EQ(after(0.5f), c.state) << c.doing;
        // Returning to idle after each case makes the next one start from the same state, so the
        // result does not depend on the order of the table.
        a->setInt("doing", 0);
        EXPECT_EQ(after(0.5f), "idle") << c.doing;
    }
}

TEST_F(Drive, TheVehicleStepsFollowEachOtherAndEveryExitIsReachable) {
    // Plays a state to the end of its hold and returns the highest normalized time seen in it.
    auto playOut = [&](const char* state) {
        float seen = 0;
        // The limit of 600 frames is ten seconds, so a state that is never left ends the loop
        // instead of hanging the test.
        for (int i = 0; i < 600 && a->currentState().isName(state); ++i) {
            // Read before the step, so the value is the last one seen while the state was still
            // current. When the loop ends early, the animator is already in the following state.
            seen = a->currentState().normalizedTime;
            a->step(1.f / 60);
        }
        return seen;
    };
    struct Case {
        bool jack;  // the seat is occupied: the occupant is pulled out first
        int outType;
        const char* exit;
    };
    for (const Case& c :
         {Case{false, 1, "out_car_right"}, Case{false, 2, "out_car_jump"}, Case{true, 1, "out_car_right"}}) {
        SCOPED_TRACE(c.exit + std::string(c.jack ? " after a car-jack" : ""));
        // Clears the exit chosen by the previous case, because parameters keep their values
        // between rounds.
        a->setInt("car_out_type", 0);
        // Decides what follows the opened door: 3 leads to pulling the occupant out, 1 straight to
        // sitting down.
        a->setInt("condition", c.jack ? 3 : 1);
        a->setInt("doing", 4);
        EXPECT_EQ(after(0.2f), "open_right_door");
        // The door step reads past 0.9 before the next begins; the pull-out 0.93, the seat step 1 or more.
        EXPECT_GT(playOut("open_right_door"), 0.9f);
        if (c.jack) {
            EXPECT_EQ(std::string(a->currentState().name), "out_car");
            EXPECT_EQ(after(3.0f), "out_car");  // held until the character climbs in
            EXPECT_GE(a->currentState().normalizedTime, 0.93f);
            // The pull-out is left only through this change, and one step must be enough to reach
            // the seat state checked below.
            a->setInt("condition", 1);
            a->step(1.f / 60);
        }
        EXPECT_EQ(std::string(a->currentState().name), "siting_car_right");
        // The sitting-down clip has to play to its end. The next line shows that it then stays
        // there on its own.
        EXPECT_GE(playOut("siting_car_right"), 1.0f);
        EXPECT_EQ(after(0.5f), "siting_car_right");  // held until the character is seated
        // Stands for the character being seated, which releases the held state.
        a->setInt("condition", 2);
        EXPECT_EQ(after(0.5f), "seated");
        a->setInt("car_out_type", c.outType);
        EXPECT_EQ(after(0.5f), "seated");  // the exit waits for the getting-out step
        // The same value chose the pull-out at the open door. From the seated state it means
        // getting out, and car_out_type picks the exit.
        a->setInt("condition", 3);
        EXPECT_EQ(after(0.1f), c.exit);
        EXPECT_GE(a->currentState().length, 0.5f);
        EXPECT_EQ(after(3.0f), c.exit);  // held at its end until the game lets go
        EXPECT_GE(a->currentState().normalizedTime, 0.88f);
        // Both are reset so that the next round opens the door from idle again.
        a->setInt("doing", 0);
        a->setInt("condition", 0);
        EXPECT_EQ(after(0.5f), "idle");
    }
}

TEST_F(Drive, SomeoneSeatedAtOnceGoesStraightToTheSeat) {
    // Both parameters are set before the first step, so the animator never sees doing 4 with
    // another condition and skips the door and sitting-down states.
    a->setInt("doing", 4);
    a->setInt("condition", 2);
    EXPECT_EQ(after(0.3f), "seated");
}

TEST_F(Drive, TheUpperLayersFollowTheirFlags) {
    const int grenade = a->layerIndex("Grenade");
    // The calls below pass 4 as a plain number, so the name and the number are tied together
    // first.
    EXPECT_EQ(grenade, 4);
    a->setBool("grenade", true);
    EXPECT_EQ(after(0.1f, 4), "Grenade");
    // After 1.1 s in total the layer still shows the throw: it lasts as long as the flag is set,
    // not just for one play.
    EXPECT_EQ(after(1.0f, 4), "Grenade");
    a->setBool("grenade", false);
    EXPECT_EQ(after(0.1f, 4), "none");
    a->setInt("weapon", 2);
    // Read from layer 1, so weapon 2 selects the rifle pose without the base layer being involved.
    EXPECT_EQ(after(0.3f, 1), "rifle");
}

// ---- the generator ----

std::map<std::string, std::string> filesUnder(const fs::path& root) {
    // Keyed by the path relative to the root, so that two different folders can be compared
    // directly. Only regular files count; an empty folder leaves no trace.
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // Binary mode keeps the bytes as they are on disk, without any newline conversion.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out[fs::relative(e.path(), root).string()] = s.str();
    }
    return out;
}

int runGenerator(const fs::path& out) {
    // The quotes keep paths with spaces in one piece, and the generator's output is discarded.
    std::string cmd = std::string("'") + CITYGEN_EXE + "' '" + out.string() + "' >/dev/null 2>&1";
    int raw = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code. A generator that did not exit normally
    // gives -1, which never equals the expected 0.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ContentGenerator, WritesTheSameBytesOnEveryRun) {
    pf::test::TempDir a("citygen_a"), b("citygen_b");
    ASSERT_EQ(runGenerator(a.path()), 0);
    ASSERT_EQ(runGenerator(b.path()), 0);
    auto fa = filesUnder(a.path()), fb = filesUnder(b.path());
    // Without a minimum, two runs that wrote nothing would count as equal.
    EXPECT_GT(fa.size(), 100u);
    // With equal counts, finding each name of the first folder in the second proves that both hold
    // the same set of files.
    ASSERT_EQ(fa.size(), fb.size());
    for (const auto& [name, bytes] : fa) {
        auto it = fb.find(name);
        ASSERT_NE(it, fb.end()) << name;
        // Compares inside EXPECT_TRUE so that a difference prints the file's name instead of two
        // whole files.
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
    // A second run into the same folder leaves no file of the first behind and changes nothing.
    std::ofstream(a.path() / "scenes" / "Stale.json") << "{}";
    ASSERT_EQ(runGenerator(a.path()), 0);
    // Comparing with the other folder's files covers both points: Stale.json must be gone, and
    // every file must again have the same bytes.
    EXPECT_EQ(filesUnder(a.path()), fb);
}

}  // namespace
}  // namespace city

// The scenes: the splash screen and the cities. A city is a square grid of blocks with streets between
// them; its hub "Game" comes first, then "MobileInput" (the touch HUD, hud.cpp), the camera rig, light and
// render settings, the ground, streets, blocks, the yard of props, lamps, the shop counter, the named
// points, the parked cars, the harbour beyond the grid's east edge, the player and the people.
//
// Units are metres, y up, z forward. Buildings are on layer 11 with their origin at the centre of their
// footprint at ground level.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "characters/sc_bot.h"
#include "characters/sc_man.h"
#include "content/generator/content.h"
#include "core/sc_game.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_spawner.h"
#include "core/sc_weapon_info.h"
#include "frontend/LoadingComponent.h"
#include "missions/sc_buy_object.h"
#include "platform/audio/audio_listener.h"
#include "platform/packages/smooth_follow.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "platform/runtime/random.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/InputManager.h"
#include "player/gui_label.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"

namespace citygen {

namespace {

constexpr float kRoad = 10;     // street width
constexpr float kBlock = 40;    // block side, pavement included
constexpr float kPavement = 3;  // the walkable ring at a block's edge
constexpr float kPitch = kBlock + kRoad;
constexpr int kOccluderLayer = 11;
constexpr float kHarbourGap = 6;  // metres from the grid's edge to the foot of the harbour's ramp
const pf::Color kSky{0.62f, 0.74f, 0.88f, 1};

struct Grid {
    int n;  // blocks per side
    float span() const { return static_cast<float>(n) * kPitch + kRoad; }
    float road(int i) const { return -span() / 2 + kRoad / 2 + static_cast<float>(i) * kPitch; }
    float block(int j) const { return -span() / 2 + kRoad + kBlock / 2 + static_cast<float>(j) * kPitch; }
    bool inside(int i, int j) const { return i >= 0 && j >= 0 && i < n && j < n; }
};

struct City {
    Content& c;
    Grid grid;
    pf::Random rng;
    std::vector<pf::Object*> roots;
    std::vector<pf::Object*> lanterns;

    pf::Object* root(const std::string& name, pf::Vec3 position = {}, pf::Vec3 euler = {}) {
        pf::Object* o = c.object(name, nullptr, position, euler);
        roots.push_back(o);
        return o;
    }

    // A flat strip of `material` on the ground, `size` x and z in metres, `lift` above the ground.
    pf::Object* flat(const std::string& name, pf::Object* parent, const char* material, float x, float z,
                     float sx, float sz, float lift) {
        // The plane primitive is 10 x 10 m.
        return c.shape(name, parent, "plane", material, {x, lift, z}, {sx / 10, 1, sz / 10});
    }

    // Footprint w x d, height h; the origin at the footprint's centre on the ground.
    pf::Object* building(pf::Object* parent, float x, float z, float w, float d, float h,
                         const char* material) {
        pf::Object* b = c.object("Building", parent, {x, 0, z});
        b->setLayer(kOccluderLayer);
        auto* box = c.add<pf::BoxCollider>(b);
        box->center = {0, h / 2, 0};
        box->size = {w, h, d};
        c.shape("model", b, "box", material, {0, h / 2, 0}, {w, h, d})->setLayer(kOccluderLayer);
        return b;
    }

    // A solid box prop with a surface material (containers, crates, the shop window).
    pf::Object* prop(const std::string& name, pf::Object* parent, pf::Vec3 at, pf::Vec3 size, float yaw,
                     const char* material, const char* surface) {
        pf::Object* p = c.object(name, parent, at, {0, yaw, 0});
        auto* box = c.add<pf::BoxCollider>(p);
        box->center = {0, size.y / 2, 0};
        box->size = size;
        box->material = c.asset<pf::PhysicMaterial>(surface);
        c.shape("model", p, "box", material, {0, size.y / 2, 0}, size);
        return p;
    }

    // The shop: a counter along x centred on (x, z), with the items on it facing -z, where the player
    // stands to look at them. Each item is its own box collider, which the view ray finds.
    void shop(float x, float z) {
        pf::Object* shop = root("Shop", {x, 0, z});
        constexpr float kTop = 0.9f;     // metres, the counter's height
        constexpr float kLength = 7.6f;  // metres along x: nine items 0.8 m apart
        auto* counter = c.add<pf::BoxCollider>(shop);
        counter->center = {0, kTop / 2, 0};
        counter->size = {kLength, kTop, 0.6f};
        c.shape("model", shop, "box", "shop_counter", {0, kTop / 2, 0}, {kLength, kTop, 0.6f});
        struct Item {
            const char* name;
            int price;
            int num;  // weapon-table number; 0 for the others
            bool armor, parachute, health;
            const char* material;
        };
        const Item items[] = {
            {"AK-47", 500, 4, false, false, false, "pickup_rifle"},
            {"Armour", 1000, 0, true, false, false, "pickup_armor"},
            {"Parachute", 800, 0, false, true, false, "parachute"},
            {"Health", 300, 0, false, false, true, "pickup_health"},
            {"PM", 0, 1, false, false, false, "pickup_pistol"},  // free, and gone once taken
            {"Deagle", 400, 2, false, false, false, "pickup_pistol"},
            {"Shotgun", 700, 22, false, false, false, "pickup_rifle"},
            {"Grenade launcher", 1500, 30, false, false, false, "pickup_rifle"},
            {"RPG", 2000, 13, false, false, false, "pickup_rifle"},
        };
        const pf::Vec3 size{0.5f, 0.5f, 0.4f};
        for (size_t i = 0; i < std::size(items); ++i) {
            const Item& it = items[i];
            const float ix = 0.8f * (static_cast<float>(i) - static_cast<float>(std::size(items) - 1) / 2);
            pf::Object* o = c.object(std::string("item_") + it.name, shop, {ix, kTop, 0});
            auto* item = c.add<city::sc_buy_object>(o);
            item->_name = it.name;
            item->price = it.price;
            item->num = it.num;
            item->armor = it.armor;
            item->parachute = it.parachute;
            item->health = it.health;
            auto* box = c.add<pf::BoxCollider>(o);
            box->center = {0, size.y / 2, 0};
            box->size = size;
            c.shape("model", o, "box", it.material, {0, size.y / 2, 0}, size);
        }
    }

    void lantern(pf::Object* parent, float x, float z) {
        pf::Object* l = c.object("Lantern", parent, {x, 0, z});
        l->setTag("Lantern");
        c.shape("pole", l, "cylinder", "lamp_pole", {0, 2.5f, 0}, {0.15f, 2.5f, 0.15f});
        c.shape("lamp", l, "box", "lamp_light", {0, 5.05f, 0}, {0.5f, 0.2f, 0.3f});
        lanterns.push_back(l);
    }
};

// The hub's tables of clips and templates (the references to scene objects are set once they exist).
void fillHubTables(Content& c, city::sc_game& g) {
    auto clips = [&](const std::string& prefix, int n) {
        std::vector<pf::AudioClipRef> v;
        for (int i = 0; i < n; ++i) v.push_back(c.clip(prefix + std::to_string(i)));
        return v;
    };
    g.sound_step_default = clips("step_default_", 3);
    g.sound_step_metal = clips("step_metal_", 3);
    g.sound_step_wood = clips("step_wood_", 3);
    g.sound_step_water = clips("step_water_", 3);
    g.sound_car_crush = clips("car_crush_", 2);
    g.man_hit_car = clips("man_hit_car_", 1);
    g.sound_kick = clips("kick_", 8);
    g.sound_effect = {c.clip("money")};
    g.sound_skid = c.clip("skid");
    g.sound_parachute = c.clip("parachute");
    g.tex_healthbar1 = c.asset<pf::Texture2D>("healthbar1");
    g.tex_healthbar2 = c.asset<pf::Texture2D>("healthbar2");
    for (size_t t = 0; t < personTypes().size(); ++t) {
        const std::string type = std::to_string(t);
        city::ClassSound death;
        death.sound = clips("death_" + type + "_", 2);
        g.sound_death.push_back(death);
        city::ClassVoice voice;
        for (int v = 0; v < 4; ++v) {
            city::ClassSound set;
            set.sound = {c.clip("voice_" + type + "_" + std::to_string(v))};
            voice.voice.push_back(set);
        }
        g.sound_voice.push_back(voice);
    }
    g.grenade = {c.tpl("grenade")};
    for (const char* surface : {"default", "metal", "water", "wood", "man", "glass"}) {
        city::ClassDecal d;
        d.particle = c.tpl(std::string("particle_") + surface);
        d.sound = {c.clip(std::string("hit_") + surface)};
        if (std::string(surface) == "glass") d.decal = {c.tpl("mark_glass")};
        g.decal.push_back(d);
    }
    g.object = {c.tpl("prop_phone"), c.tpl("prop_cigarette"), c.tpl("prop_bottle"), c.tpl("prop_newspaper")};
    // The content has no helicopter template: slot 0 has only its point.
    g.helecopter = {nullptr};
    g.helecopter_ob = {pf::TemplateRef{}};
    g.helecopter_active = {false};
    g.car_color = {{0.75f, 0.1f, 0.1f, 1}, {0.1f, 0.25f, 0.7f, 1}, {0.9f, 0.9f, 0.88f, 1}};
    g.car_colorran = 1;
    g.place_death_ob = c.tpl("place_death");
    g.explosion_0 = c.tpl("explosion_0");
    g.death_car_mat = {c.asset<pf::Material>("burnt_car")};
    g.health_ob = c.tpl("pickup_health");
    g.armor_ob = c.tpl("pickup_armor");
    g.money_ob = c.tpl("pickup_money");
    g.weapon_ob = c.tpl("weapon_holder");
    g.ak47_ob = c.tpl("pickup_ak47");
    g.aksu_ob = c.tpl("pickup_aksu");
    g.awp_ob = c.tpl("pickup_awp");
    g.deagle_ob = c.tpl("pickup_deagle");
    g.flametower_ob = c.tpl("pickup_flametower");
    g.fnt_ob = c.tpl("pickup_fnt");
    g.lr300_ob = c.tpl("pickup_lr300");
    g.m4_ob = c.tpl("pickup_m4");
    g.m16_ob = c.tpl("pickup_m16");
    g.m60_ob = c.tpl("pickup_m60");
    g.minigun_ob = c.tpl("pickup_minigun");
    g.p90_ob = c.tpl("pickup_p90");
    g.pm_ob = c.tpl("pickup_pm");
    g.rpg_ob = c.tpl("pickup_rpg");
}

void fillInfo(Content& c, city::sc_info& info) {
    for (const PersonType& t : personTypes()) info.man_ob.push_back(c.tpl(t.templateName));
    // Groups 0 (traffic) to 4 (police); the gang groups 1..3 stay empty.
    for (int g = 0; g < 5; ++g) {
        city::ClassMan group;
        group.type = g;
        info.man.push_back(group);
    }
    info.man[0].man = {1, 2};
    // The traffic draws its cars from the car-controller templates.
    for (const std::string& name : trafficCarTemplates()) info.car_ob.push_back(c.tpl(name));
    for (int i = 0; i < static_cast<int>(info.car_ob.size()); ++i) info.man[0].car.push_back(i);
    info.man[4].man = {0};
}

void buildCity(Content& c, const std::string& sceneName, int blocks) {
    City city{c, Grid{blocks}, pf::Random(seedOf(sceneName)), {}, {}};
    const Grid& grid = city.grid;

    // ---- the hub and the input root come first ----
    pf::Object* game = city.root("Game");
    auto* hub = c.add<city::sc_game>(game);
    auto* info = c.add<city::sc_info>(game);
    auto* weaponInfo = c.add<city::sc_weapon_info>(game);
    auto* spawner = c.add<city::sc_spawner>(game);
    auto* playerCtl = c.add<city::sc_player>(game);
    auto* patches = c.add<city::sc_patches>(game);
    fillHubTables(c, *hub);
    fillInfo(c, *info);
    weaponInfo->weapon = weaponTable(c);

    pf::Object* mobile = city.root("MobileInput");
    const Hud hud = buildHud(c, mobile, *playerCtl);
    city.roots.push_back(hud.deathScreen);

    // ---- where things are: the player's block in the middle, the yard, the police and the second house
    // beside it ----
    const int mid = blocks / 2;
    struct Cell {
        int i, j;
    };
    std::vector<Cell> used{{mid, mid}};
    auto pick = [&](std::initializer_list<Cell> wishes) {
        for (Cell w : wishes) {
            bool taken = !grid.inside(w.i, w.j);
            for (Cell u : used) taken = taken || (u.i == w.i && u.j == w.j);
            if (!taken) {
                used.push_back(w);
                return w;
            }
        }
        return Cell{-1, -1};
    };
    const Cell yardCell = pick({{mid + 1, mid}, {mid - 1, mid}, {mid, mid - 1}});
    const Cell policeCell = pick({{mid, mid + 1}, {mid, mid - 1}, {mid + 1, mid + 1}, {mid - 1, mid - 1}});
    const Cell house1Cell = pick({{mid - 1, mid}, {mid - 1, mid - 1}, {mid, mid - 1}, {mid + 1, mid - 1}});
    const float bx = grid.block(mid), bz = grid.block(mid);
    const float south = bz - kBlock / 2 + kPavement / 2;  // the player's pavement
    // The first house's door: the hub puts the player there at the start, looking east down the street
    // along his pavement, where people stand in view.
    const pf::Vec3 playerAt{bx - 8, 0, south};
    const float playerYaw = 90;

    // ---- camera rig, light, render settings ----
    // Modes of the rig: the pivot "camera_child" is `height` up and `flang` to the right, the camera `zoom`
    // along the pivot's z. The side offset keeps the view ray (what the player looks at and buys) off his
    // own body.
    auto mode = [](float zoom, float height, float flang, int look, float turnRate, float fov) {
        auto m = std::make_shared<city::ClassCameraType>();
        m->zoom = zoom;
        m->height = height;
        m->flang = flang;
        m->look = look;
        m->rotate_speed = turnRate;
        m->fieldOf_view = fov;
        m->raycast = true;
        return m;
    };
    pf::Object* rig = city.root("Camera", playerAt, {0, playerYaw, 0});
    auto* rigCam = c.add<city::sc_camera>(rig);
    rigCam->camera_type_man = {mode(-4, 1.6f, 0.5f, 0, 1, 60),     // unarmed
                               mode(-3.5f, 1.6f, 0.6f, 0, 1, 60),  // armed
                               mode(-2, 1.6f, 0.7f, 0, 1, 45),     // aiming: closer and narrower
                               mode(-6, 2.5f, 0.5f, 0, 1, 65)};    // under the parachute
    auto vehicleMode = mode(-7, 2.5f, 0, 4, 5, 60);
    vehicleMode->look_angle = {8, 0, 0};
    rigCam->camera_type_vehicle = {vehicleMode};
    rigCam->camera_type = rigCam->camera_type_man[0];
    rigCam->sensetivity = 1;
    rigCam->mmap_distance = 10;
    rigCam->raycast = true;
    auto* follow = c.add<pf::SmoothFollow>(rig);
    follow->distance = 6;
    follow->height = 3;
    follow->setEnabled(false);
    const city::ClassCameraType& unarmed = *rigCam->camera_type_man[0];
    pf::Object* camChild = c.object("camera_child", rig, {unarmed.flang, unarmed.height, 0});
    // Half a metre above the pivot, looking 10 degrees down.
    pf::Object* mainCam = c.object("Main Camera", camChild, {0, 0.5f, unarmed.zoom}, {10, 0, 0});
    mainCam->setTag("MainCamera");
    auto* cam = c.add<pf::Camera>(mainCam);
    cam->fieldOfView = 60;
    cam->nearClipPlane = 0.3f;
    cam->farClipPlane = 350;
    cam->clearFlags = pf::CameraClearFlags::SolidColor;
    cam->backgroundColor = kSky;
    c.add<pf::AudioListener>(mainCam);
    // Switched on by the seat logic while the player drives a vehicle with a driving-camera configuration.
    auto* drivingRig = c.add<city::CarCameraQuennelVersion>(rig);
    drivingRig->MainCam = mainCam;
    drivingRig->setEnabled(false);
    pf::Object* fog = c.object("Fog", rig);

    pf::Object* sun = city.root("Directional Light", {0, 50, 0}, {50, -30, 0});
    auto* light = c.add<pf::Light>(sun);
    light->type = pf::LightType::Directional;
    light->color = {1, 0.96f, 0.88f, 1};
    light->intensity = 1;
    auto* settings = c.add<pf::SceneRenderSettings>(city.root("RenderSettings"));
    settings->settings.ambientLight = {0.42f, 0.44f, 0.5f, 1};
    settings->settings.fog = true;
    settings->settings.fogMode = pf::FogMode::Linear;
    settings->settings.fogColor = kSky;
    settings->settings.fogStartDistance = 80;
    settings->settings.fogEndDistance = 300;

    // ---- ground and streets ----
    const float size = std::max(240.f, grid.span() + 140);
    pf::Object* terrain = city.root("Terrain", {-size / 2, 0, -size / 2});
    auto* field = c.add<pf::TerrainCollider>(terrain);
    field->resolution = 2;
    field->size = {size, 10, size};
    field->heights = {0, 0, 0, 0};
    city.flat("surface", terrain, "ground", size / 2, size / 2, size, size, 0);

    // Streets along x run the whole span; those along z stop at them, so no two strips overlap.
    pf::Object* streets = city.root("Streets");
    for (int i = 0; i <= blocks; ++i) {
        city.flat("Road", streets, "road", 0, grid.road(i), grid.span(), kRoad, 0.01f)->setTag("road");
        for (int j = 0; j < blocks; ++j)
            city.flat("Road", streets, "road", grid.road(i), grid.block(j), kRoad, kBlock, 0.01f)
                ->setTag("road");
    }

    // ---- blocks ----
    pf::Object* blocksRoot = city.root("Blocks");
    const char* const palette[] = {"building_0", "building_1", "building_2", "building_3"};
    pf::Object* yard = nullptr;
    for (int j = 0; j < blocks; ++j)
        for (int i = 0; i < blocks; ++i) {
            const float x = grid.block(i), z = grid.block(j);
            pf::Object* b = c.object("Block_" + std::to_string(i) + "_" + std::to_string(j), blocksRoot);
            city.flat("pavement", b, "pavement", x, z, kBlock, kBlock, 0.02f);
            const char* colour = palette[city.rng.range(0, 4)];
            if (i == yardCell.i && j == yardCell.j) {
                yard = b;
                continue;
            }
            if (i == policeCell.i && j == policeCell.j) {
                city.building(b, x, z + 2, 28, 24, 14, "building_police");
                continue;
            }
            // Four houses on the player's and the second house's blocks, else one tower or four houses.
            const bool home = (i == mid && j == mid) || (i == house1Cell.i && j == house1Cell.j);
            if (!home && city.rng.value() < 0.3f) {
                city.building(b, x, z, 30, 30, city.rng.range(18.f, 45.f), colour);
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                const float lx = x + (k % 2 ? 8.f : -8.f), lz = z + (k / 2 ? 8.f : -8.f);
                const float w = city.rng.range(11.f, 14.f), d = city.rng.range(11.f, 14.f);
                city.building(b, lx, lz, w, d, city.rng.range(8.f, 35.f), palette[city.rng.range(0, 4)]);
            }
        }

    // ---- the yard: containers, crates, a shop window and a shallow pool ----
    if (yard) {
        const float yx = grid.block(yardCell.i), yz = grid.block(yardCell.j);
        city.prop("Container", yard, {yx - 8, 0, yz - 10}, {2.4f, 2.6f, 6}, 0, "container", "Metal");
        city.prop("Container", yard, {yx - 4.5f, 0, yz - 9}, {2.4f, 2.6f, 6}, 8, "container", "Metal");
        for (int k = 0; k < 4; ++k)
            city.prop("Crate", yard, {yx + static_cast<float>(k) * 1.4f - 1, 0, yz - 14}, {1, 1, 1},
                      static_cast<float>(k) * 12, "crate", "Wood");
        city.prop("Crate", yard, {yx + 0.4f, 1, yz - 14}, {1, 1, 1}, 30, "crate", "Wood");
        city.building(yard, yx + 8, yz + 8, 12, 10, 5, "building_3");
        city.prop("ShopWindow", yard, {yx + 8, 0.5f, yz + 2.95f}, {6, 2, 0.1f}, 0, "glass", "Glass");
        placeDestructibleProps(c, yard, {yx - 1, 0, yz - 4});
        // Flush with the ground, so people walk over it and their ground probe meets "Water".
        pf::Object* pool = c.object("Water", yard, {yx + 6, 0, yz - 8});
        auto* water = c.add<pf::BoxCollider>(pool);
        water->center = {0, -0.04f, 0};
        water->size = {8, 0.1f, 8};
        water->material = c.asset<pf::PhysicMaterial>("Water");
        city.flat("surface", pool, "water", 0, 0, 8, 8, 0.025f);
    }

    // ---- street lamps along the player's pavement and the yard's ----
    pf::Object* lamps = city.root("Lanterns");
    const float lampZ = bz - kBlock / 2 + 0.5f;
    for (float dx : {-14.f, 6.f, 18.f}) city.lantern(lamps, bx + dx, lampZ);
    if (yard) {
        const float yx = grid.block(yardCell.i), yz = grid.block(yardCell.j);
        for (float dx : {-12.f, 4.f}) city.lantern(lamps, yx + dx, yz - kBlock / 2 + 0.5f);
    }

    // ---- a shop counter in front of the first house ----
    city.shop(bx - 3.5f, bz - kBlock / 2 + kPavement + 0.6f);

    // ---- named points ----
    auto point = [&](const std::string& name, pf::Vec3 at, float yaw = 0) {
        pf::Object* p = city.root(name, at, {0, yaw, 0});
        return p;
    };
    pf::Object* house0 = point("House0Spawn", playerAt, playerYaw);
    const Cell h1 = house1Cell.i >= 0 ? house1Cell : Cell{mid, mid};
    pf::Object* house1 =
        point("House1Spawn", {grid.block(h1.i) - 8, 0, grid.block(h1.j) - kBlock / 2 + kPavement / 2}, 180);
    pf::Object* home = point("HomePoint", {bx - 8, 0, south + 1});
    const Cell pc = policeCell.i >= 0 ? policeCell : Cell{mid, mid};
    pf::Object* police = point("PoliceDedaptmentPoint",
                               {grid.block(pc.i), 0, grid.block(pc.j) - kBlock / 2 + kPavement / 2}, 180);
    pf::Object* heliPoint = point("HelecopterPoint", {bx + 30, 25, bz + 30});

    // ---- parked cars on the street below the player's pavement ----
    // The geared cars by the player's door, the car-controller cars east of them past the crossing.
    std::vector<pf::Object*> streetCars = buildStreetCars(c, bz - kBlock / 2, bx);
    const std::vector<pf::Object*> trafficCars = buildParkedTrafficCars(c, bz - kBlock / 2, bx);
    streetCars.insert(streetCars.end(), trafficCars.begin(), trafficCars.end());
    for (pf::Object* car : streetCars) {
        car->getComponent<city::sc_vehicle>()->game_sc = hub;
        city.roots.push_back(car);
    }
    // Some of them have someone at the wheel, so a car-jack can be tried at once.
    for (const char* name : {"car2_red_1", "car2_white_1", "traffic_car_red_1", "traffic_car_white_1"}) {
        auto found = std::find_if(streetCars.begin(), streetCars.end(),
                                  [&](pf::Object* o) { return o->name() == name; });
        auto* vehicle = found != streetCars.end() ? (*found)->getComponent<city::sc_vehicle>() : nullptr;
        if (!vehicle || vehicle->place.empty()) continue;
        PersonForm form;
        form.type = 1;
        form.name = std::string("driver_") + name;
        pf::Object* driver = buildPerson(c, form, nullptr, (*found)->transform().position(), 0);
        auto* m = driver->getComponent<city::sc_man>();
        m->game_sc = hub;
        if (auto* bot = driver->getComponent<city::sc_bot>()) bot->game_sc = hub;
        city::seat_state::take(*m, **found, vehicle->place[0]);
        city.roots.push_back(driver);
    }

    // ---- grass and sand on the street's edges beyond the parked cars: the ground the car-controller
    // cars read from the physic material under their wheels ----
    pf::Object* groundPatches = city.root("GroundPatches");
    auto patch = [&](const char* name, const char* surface, const char* paint, float x, float z) {
        pf::Object* p = c.object(name, groundPatches, {x, 0, z});
        auto* box = c.add<pf::BoxCollider>(p);
        // Flush with the road, so wheels roll onto it.
        box->center = {0, -0.04f, 0};
        box->size = {14, 0.1f, 2.5f};
        box->material = c.asset<pf::PhysicMaterial>(surface);
        city.flat("surface", p, paint, 0, 0, 14, 2.5f, 0.02f);
    };
    const float kerb = bz - kBlock / 2;
    patch("GrassPatch", "KelvoGrassPhysics", "grass_patch", bx + 90, kerb - 1.25f);
    patch("SandPatch", "KelvoSandPhysics", "sand_patch", bx + 90, kerb - kRoad + 1.25f);

    // ---- the harbour, east of the grid beyond the last street, level with the player's block ----
    city.roots.push_back(buildHarbour(c, nullptr, {grid.span() / 2 + kHarbourGap, 0, bz}));

    // ---- the player ----
    PersonForm playerForm;
    playerForm.name = "player";
    playerForm.tag = "Player";
    playerForm.type = 0;
    playerForm.shirt = "player_jacket";
    playerForm.trousers = "jeans";
    playerForm.bot = false;
    playerForm.armed = true;
    playerForm.player = true;
    pf::Object* player = buildPerson(c, playerForm, nullptr, playerAt, playerYaw);
    // The car-controller cars' scene holders come before the player.
    const TrafficHolders holders = buildTrafficHolders(c, hud.carInput, player);
    for (pf::Object* o : {holders.skidmarks, holders.buttons, holders.sparks})
        if (o) city.roots.push_back(o);
    city.roots.push_back(player);
    auto* pm = player->getComponent<city::sc_man>();
    pm->player = true;
    pm->player_sc = playerCtl;
    pm->game_sc = hub;
    pm->TimeForHPRecovery = 1;
    pm->MoreGames = hud.moreGames;
    follow->target = &player->transform();

    // ---- people on the pavements ----
    struct Placed {
        int type;
        pf::Vec3 at;
        float yaw;
        bool inYard;
    };
    const float yx = yard ? grid.block(yardCell.i) : bx, yz = yard ? grid.block(yardCell.j) : bz;
    const float edge = kBlock / 2 - kPavement / 2;
    const Placed placed[] = {
        {0, {bx + 12, 0, bz - edge}, 270, false}, {1, {bx - 14, 0, bz - edge}, 0, false},
        {2, {bx + edge, 0, bz - 5}, 180, false},  {1, {bx - edge, 0, bz + 6}, 90, false},
        {2, {bx + 5, 0, bz + edge}, 180, false},  {2, {yx - edge, 0, yz - 14}, 270, true},
        {0, {yx - 10, 0, yz - edge}, 0, true},    {1, {yx + 2, 0, yz - edge}, 90, true},
    };
    for (const Placed& p : placed) {
        if (p.inYard && !yard) continue;
        PersonForm form;
        form.type = p.type;
        form.name = personTypes()[static_cast<size_t>(p.type)].templateName;
        form.armed = personTypes()[static_cast<size_t>(p.type)].cop;
        pf::Object* npc = buildPerson(c, form, nullptr, p.at, p.yaw);
        npc->getComponent<city::sc_man>()->game_sc = hub;
        if (auto* bot = npc->getComponent<city::sc_bot>()) bot->game_sc = hub;
        city.roots.push_back(npc);
    }

    // ---- pickups, the area display, the pay zones and a breakable board at the yard's north side ----
    for (pf::Object* o : buildPickups(c, *hub, hud, {yx - 10, 0, yz + 2})) city.roots.push_back(o);

    // ---- the hub's references into the scene ----
    hub->helecopter_point = {heliPoint};
    hub->fog = fog;
    hub->spawn_player_point = {house0, house1, nullptr};
    hub->_camera = rig;
    hub->spawner = spawner;
    hub->script_path = patches;
    hub->HomePoint = home;
    hub->PoliceDedaptmentPoint = police;
    hub->player = player;
    hub->player_sc = playerCtl;
    hub->PlayerInput = hud.playerInput;
    hub->CarInput = hud.carInput;
    hub->BoatInput = hud.boatInput;
    hub->BackCameraButton = hud.backCamera;
    hub->BackCameraButton2 = hud.backCamera2;
    for (pf::Object* l : city.lanterns) hub->lanternsList.push_back(l);
    spawner->Player = player;
    playerCtl->player = player;
    playerCtl->mobile_input = mobile;
    // Every armed entry of the weapon table can be bought or picked up, so each may come back at a start.
    for (int n = 1; n < static_cast<int>(weaponInfo->weapon.size()); ++n) playerCtl->weapon.push_back(n);
    playerCtl->TimeSpeed = 1.5f;
    playerCtl->limitTimer = 1;
    hud.input->light_object = sun;
    hud.input->main_camera = mainCam;
    hud.input->GameController = game;

    c.addScene(sceneName, city.roots);
}

// The splash scene: a camera over an empty screen.
void buildSplash(Content& c) {
    pf::Object* camObj = c.object("Main Camera", nullptr, {0, 1, -10});
    camObj->setTag("MainCamera");
    auto* cam = c.add<pf::Camera>(camObj);
    cam->clearFlags = pf::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.05f, 0.05f, 0.08f, 1};
    c.addScene("Splash", {camObj});
}

// The loading scene: a dark screen with the loader's percentage line; it loads the game scene stored
// under "missionZero".
void buildLoading(Content& c) {
    pf::Object* camObj = c.object("Main Camera", nullptr, {0, 1, -10});
    camObj->setTag("MainCamera");
    auto* cam = c.add<pf::Camera>(camObj);
    cam->clearFlags = pf::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.05f, 0.05f, 0.08f, 1};
    pf::Object* loader = c.object("Loading");
    auto* load = c.add<city::LoadingComponent>(loader);
    auto style = std::make_shared<pf::GuiStyle>();
    style->alignment = pf::TextAnchor::MiddleCenter;
    style->normal.textColor = pf::Color::white();
    pf::Object* line = c.object("progress", loader, {0.4f, 0.8f, 0}, {}, {0.2f, 0.08f, 1});
    auto* label = c.add<city::gui_label>(line);
    label->gui_style = style;
    label->font_size = 3;
    label->text = "0%";
    load->progress = label;
    pf::Object* black = c.object("BlackScreen", loader, {0, 0, 0}, {}, {1, 1, 1});
    auto* patch = c.add<city::gui_label>(black);
    patch->texture = c.asset<pf::Texture2D>("black");
    patch->depth = -20;
    black->setActive(false);
    load->BlackScreen = black;
    c.addScene("Loading", {camObj, loader});
}

}  // namespace

void makeScenes(Content& c) {
    // Build-index order: 0 splash, 1 and 2 the smaller cities, 3 the demo city (the one "missionZero"
    // names when absent), 4 the loading scene.
    buildSplash(c);
    buildCity(c, "SmallCity", 2);
    buildCity(c, "SecondCity", 3);
    buildCity(c, "City", 5);
    buildLoading(c);
}

}  // namespace citygen

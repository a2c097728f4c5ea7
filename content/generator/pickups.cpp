// Pickups and what stands around them: the drop templates the hub names (health, armour, money and the
// weapon pickups), and in a city a pickup of each kind with an area display over them, two pay zones with
// their traders (a hot-dog seller who heals, a corrupt cop) and a breakable board on two posts.
//
// Pickup and zone volumes are triggers on the "Ignore Raycast" layer, so shots and view rays pass them.
#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "content/generator/content.h"
#include "core/sc_game.h"
#include "missions/sc_money.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody.h"
#include "player/InputManager.h"
#include "weapons/ZoneSailing.h"
#include "weapons/sc_destroy_element.h"
#include "weapons/sc_hitarea.h"
#include "weapons/sc_object.h"

namespace citygen {

namespace {

struct WeaponPickup {
    const char* name;
    const char* material;
    int weapon;  // weapon-table index (items.cpp)
};
const WeaponPickup kWeaponPickups[] = {
    {"pickup_pm", "pickup_pistol", 1},   {"pickup_deagle", "pickup_pistol", 2},
    {"pickup_aksu", "pickup_rifle", 3},  {"pickup_ak47", "pickup_rifle", 4},
    {"pickup_m4", "pickup_rifle", 5},    {"pickup_m16", "pickup_rifle", 6},
    {"pickup_lr300", "pickup_rifle", 7}, {"pickup_p90", "pickup_rifle", 8},
    {"pickup_fnt", "pickup_rifle", 9},   {"pickup_awp", "pickup_rifle", 10},
    {"pickup_m60", "pickup_heavy", 11},  {"pickup_minigun", "pickup_heavy", 12},
    {"pickup_rpg", "pickup_heavy", 13},  {"pickup_flametower", "pickup_heavy", 15},
};

// A pickup: a 1 x 1.2 x 1 m trigger with its model, which spins, half a metre up.
pf::Object* pickup(Content& c, const std::string& name, const char* material, pf::Vec3 modelSize, int type,
                   int weaponNum, pf::Object* parent = nullptr, pf::Vec3 at = {}) {
    pf::Object* root = c.object(name, parent, at);
    root->setLayer(pf::kIgnoreRaycastLayer);
    auto* box = c.add<pf::BoxCollider>(root);
    box->isTrigger = true;
    box->center = {0, 0.6f, 0};
    box->size = {1, 1.2f, 1};
    pf::Object* model = c.shape("model", root, "box", material, {0, 0.5f, 0}, modelSize);
    auto* p = c.add<city::sc_object>(root);
    p->type = type;
    p->weapon_num = weaponNum;
    p->object = model;
    p->sound = {c.clip("pickup_armor"), c.clip("pickup_health"), c.clip("pickup_weapon"),
                c.clip("pickup_parachute")};
    return root;
}

constexpr pf::Vec3 kHealthSize{0.4f, 0.4f, 0.4f};
constexpr pf::Vec3 kArmorSize{0.45f, 0.5f, 0.2f};
constexpr pf::Vec3 kWeaponSize{0.8f, 0.25f, 0.3f};
constexpr pf::Vec3 kParachuteSize{0.4f, 0.5f, 0.3f};

// A trigger box on the "Ignore Raycast" layer with its bottom at the object's origin.
pf::BoxCollider* volume(Content& c, pf::Object* o, pf::Vec3 size) {
    o->setLayer(pf::kIgnoreRaycastLayer);
    auto* box = c.add<pf::BoxCollider>(o);
    box->isTrigger = true;
    box->center = {0, size.y / 2, 0};
    box->size = size;
    return box;
}

// A pay zone of 4 x 2 x 5 m at `at` around its trader, who stands at `traderAt` facing -z.
pf::Object* payZone(Content& c, city::sc_game& hub, const Hud& hud, const std::string& name,
                    const PersonForm& trader, pf::Vec3 at, pf::Vec3 traderAt, int cost, bool corrupt,
                    std::vector<pf::Object*>& roots) {
    pf::Object* person = buildPerson(c, trader, nullptr, traderAt, 180);
    person->getComponent<city::sc_man>()->game_sc = &hub;
    roots.push_back(person);
    pf::Object* zoneObject = c.object(name, nullptr, at);
    volume(c, zoneObject, {4, 2, 5});
    auto* zone = c.add<city::ZoneSailing>(zoneObject);
    zone->ButtonSail = hud.input->buyHealButton;
    zone->TraderHotdogs = person;
    zone->CostZone = cost;
    zone->CorruptCop = corrupt;
    roots.push_back(zoneObject);
    return zoneObject;
}

}  // namespace

void makePickups(Content& c) {
    c.addTemplate("pickup_health",
                  pickup(c, "pickup_health", "pickup_health", kHealthSize, city::object_type::health, 0));
    c.addTemplate("pickup_armor",
                  pickup(c, "pickup_armor", "pickup_armor", kArmorSize, city::object_type::armor, 0));
    for (const WeaponPickup& w : kWeaponPickups)
        c.addTemplate(w.name,
                      pickup(c, w.name, w.material, kWeaponSize, city::object_type::weapon, w.weapon));
    {
        // Money is thrown by the person who drops it and lies where it lands; the player takes it by
        // coming within a metre. A heavy bag: the drop's push (2000 N for one step) lands it a few metres
        // away, where a light one would fly out of the city.
        pf::Object* money = c.object("pickup_money");
        auto* rb = c.add<pf::Rigidbody>(money);
        rb->mass = 15;
        rb->angularDrag = 0.5f;
        auto* box = c.add<pf::BoxCollider>(money);
        box->center = {0, 0.075f, 0};
        box->size = {0.3f, 0.15f, 0.2f};
        c.shape("model", money, "box", "pickup_money", {0, 0.075f, 0}, {0.3f, 0.15f, 0.2f});
        c.add<city::sc_money>(money)->money = 100;
        c.addTemplate("pickup_money", money);
    }
}

std::vector<pf::Object*> buildPickups(Content& c, city::sc_game& hub, const Hud& hud, pf::Vec3 at) {
    std::vector<pf::Object*> roots;
    // A row of pickups, west to east: armour, health, the minor pistol 40, an AK-47, a parachute.
    pf::Object* row = c.object("Pickups", nullptr, at);
    roots.push_back(row);
    struct Placed {
        const char* name;
        const char* material;
        pf::Vec3 size;
        int type, weapon;
    };
    const Placed placed[] = {
        {"pickup_armor", "pickup_armor", kArmorSize, city::object_type::armor, 0},
        {"pickup_health", "pickup_health", kHealthSize, city::object_type::health, 0},
        {"pickup_nagant", "pickup_pistol", kWeaponSize, city::object_type::weapon, 40},
        {"pickup_ak47", "pickup_rifle", kWeaponSize, city::object_type::weapon, 4},
        {"pickup_parachute", "parachute", kParachuteSize, city::object_type::parachute, 0},
    };
    for (size_t i = 0; i < std::size(placed); ++i) {
        const Placed& p = placed[i];
        pickup(c, p.name, p.material, p.size, p.type, p.weapon, row, {-4 + 2 * static_cast<float>(i), 0, 0});
    }

    // The area display over the row: a sign above it shows while the player walks among the pickups.
    pf::Object* area = c.object("PickupArea", nullptr, at);
    volume(c, area, {12, 3, 4});
    pf::Object* sign =
        c.shape("PickupSign", nullptr, "box", "lamp_light", at + pf::Vec3{0, 3.2f, 2.5f}, {6, 0.8f, 0.1f});
    sign->setActive(false);
    c.add<city::sc_hitarea>(area)->objects = {sign};
    roots.push_back(area);
    roots.push_back(sign);

    // The pay zones north of the row: a hot-dog seller behind his stand heals for 100, a cop takes a bribe.
    pf::Object* stand = c.object("HotdogStand", nullptr, at + pf::Vec3{-4, 0, 8.9f});
    auto* standBox = c.add<pf::BoxCollider>(stand);
    standBox->center = {0, 0.5f, 0};
    standBox->size = {2, 1, 0.8f};
    c.shape("model", stand, "box", "shop_counter", {0, 0.5f, 0}, {2, 1, 0.8f});
    roots.push_back(stand);
    PersonForm seller;
    seller.name = "TraderHotdogs";
    seller.type = 2;
    seller.bot = false;
    payZone(c, hub, hud, "ZoneSailing_heal", seller, at + pf::Vec3{-4, 0, 7.5f}, at + pf::Vec3{-4, 0, 9.8f},
            100, false, roots);
    PersonForm cop;
    cop.name = "CorruptCop";
    cop.type = 0;
    cop.bot = false;
    payZone(c, hub, hud, "ZoneSailing_cop", cop, at + pf::Vec3{4, 0, 7.5f}, at + pf::Vec3{4, 0, 9}, 500, true,
            roots);

    // A board on two posts west of the row; a hard enough hit tears it off.
    pf::Object* posts = c.object("BoardPosts", nullptr, at + pf::Vec3{-9, 0, 3});
    for (float dx : {-0.9f, 0.9f}) {
        pf::Object* post = c.object("post", posts, {dx, 0, 0});
        auto* box = c.add<pf::BoxCollider>(post);
        box->center = {0, 0.8f, 0};
        box->size = {0.12f, 1.6f, 0.12f};
        box->material = c.asset<pf::PhysicMaterial>("Wood");
        c.shape("model", post, "box", "lamp_pole", {0, 0.8f, 0}, {0.12f, 1.6f, 0.12f});
    }
    roots.push_back(posts);
    pf::Object* board = c.object("BreakableBoard", nullptr, at + pf::Vec3{-9, 2.2f, 3});
    auto* boardBox = c.add<pf::BoxCollider>(board);
    boardBox->size = {2.2f, 1, 0.1f};
    boardBox->material = c.asset<pf::PhysicMaterial>("Wood");
    c.shape("model", board, "box", "crate", {}, {2.2f, 1, 0.1f});
    auto* element = c.add<city::sc_destroy_element>(board);
    element->mass = 30;
    element->breakForce = 2000;
    element->breakTorque = 2000;
    roots.push_back(board);
    return roots;
}

}  // namespace citygen

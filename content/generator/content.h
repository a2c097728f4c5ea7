// What the demo content generator's steps share: the catalogue through which every asset is written to its
// file and listed in the build list, and the builder of scene objects. Objects are built as staging objects
// of a world, so no component hook runs: the generator is an edit-time tool and game code never runs while
// content is made. Fields are set directly and the platform's scene writer saves them.
//
// Sections: the catalogue (assets, templates, scenes, the build list); staging objects; the steps that make
// the content (sounds, textures, the animator, items, people, the HUD, the city), each in its own file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/gui/gui_style.h"
#include "platform/math/color.h"
#include "platform/physics/physic_material.h"
#include "platform/render/mesh.h"
#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"
#include "weapons/ClassWeapon.h"

namespace city {
class InputManager;
class sc_game;
class sc_player;
}  // namespace city

namespace citygen {

constexpr int kSampleRate = 22050;         // Hz, every generated clip (mono, 16 bits)
constexpr float kPersonHipHeight = 0.95f;  // metres: the bone "Root_int" above a person's feet

class Content {
  public:
    // Clears the generated folders under `outDir` (never the folder itself: the build keeps files there).
    explicit Content(std::filesystem::path outDir);
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    pf::World& world() { return world_; }

    // The first failure is kept; later steps go on so one run reports it, but the run fails.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(const std::string& message);

    // ---- assets: each writes its file and a build-list entry, and joins the catalogue by name ----
    void addMesh(const std::string& name, pf::PrimitiveType type);
    // Colours with alpha below 1 draw blended, after the opaque geometry.
    void addMaterial(const std::string& name, pf::Color color, const std::string& shader = "Standard");
    void addPhysicMaterial(const std::string& name, float friction, float bounce,
                           pf::FrictionCombine combine = pf::FrictionCombine::Average);
    // Mono samples in -1..1 at kSampleRate, written as 16-bit PCM WAV.
    void addClip(const std::string& name, const std::vector<float>& samples);
    // RGBA8, bottom row first.
    void addTexture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba);
    void addController(const std::string& name, const pf::AnimatorControllerDef& def);
    // A GUI skin; the textures it names must be added before it.
    void addSkin(const std::string& name, const pf::GuiSkin& skin);
    // Writes the hierarchy as a template file and frees it. Templates it names must be added before it.
    void addTemplate(const std::string& name, pf::Object* root);
    // Writes the hierarchies as a scene, in order, and frees them.
    void addScene(const std::string& name, const std::vector<pf::Object*>& roots);
    // The build list of everything added, scenes in the order they were added.
    void writeBuildList();
    // Loads the written build list in a fresh world and builds every scene without committing it, so a
    // file the game would refuse fails the generator instead.
    void verify();

    // A catalogued asset; a missing name fails the run and gives null.
    template <class T>
    pf::AssetRef<T> asset(std::string_view name) {
        pf::AssetRef<T> r;
        r.ptr = library_.get<T>(name);
        if (!r.ptr) fail(std::string("no ") + T::kKind + " named '" + std::string(name) + "'");
        return r;
    }
    pf::TemplateRef tpl(std::string_view name) { return asset<pf::Template>(name); }
    pf::AudioClipRef clip(std::string_view name);

    // ---- staging objects ----
    // A new object under `parent` (a root when null) with the given local pose (euler degrees).
    pf::Object* object(const std::string& name, pf::Object* parent = nullptr, pf::Vec3 position = {},
                       pf::Vec3 euler = {}, pf::Vec3 scale = pf::Vec3::one());
    template <class T>
    T* add(pf::Object* o) {
        return static_cast<T*>(world_.addStagingComponent(*o, pf::typeOf<T>()));
    }
    // A mesh filter and renderer on `o`.
    void visual(pf::Object* o, std::string_view mesh, std::string_view material);
    // A child drawing a primitive: `scale` sizes the unit shape (metres).
    pf::Object* shape(const std::string& name, pf::Object* parent, std::string_view mesh,
                      std::string_view material, pf::Vec3 position, pf::Vec3 scale, pf::Vec3 euler = {});

  private:
    struct Entry {
        std::string kind, name, file;
    };
    // Writes `text` to `rel` under the output folder; false (recorded) on failure.
    bool writeFile(const std::string& rel, const std::string& text);
    bool writeBytes(const std::string& rel, const std::vector<uint8_t>& bytes);
    void catalogue(std::shared_ptr<pf::Asset> a, const std::string& kind, const std::string& name,
                   const std::string& file);

    std::filesystem::path out_;
    pf::World world_;
    pf::AssetLibrary library_;
    std::vector<Entry> assets_, templates_, scenes_;
    std::string error_;
};

// The component types of the game and the platform, as the game registers them.
void registerTypes();

// ---- the steps, in the order they run ----
void makeMeshesAndMaterials(Content& c);
void makeSounds(Content& c);
void makeTextures(Content& c);
pf::AnimatorControllerDef peopleController();
void makeItems(Content& c);    // weapon models, hit effects, props (templates)
void makePickups(Content& c);  // the drop templates: health, armour, money and the weapon pickups
// Projectiles, explosions (the rockets' and the hub's "explosion_0"), debris, the fire patch (templates).
void makeWeaponsFx(Content& c);
void makePeople(Content& c);  // the person templates
void makeScenes(Content& c);  // the splash scene and the cities

// ---- shared by the steps ----
// The weapon table of the hub; entry 0 (unarmed) is also every armed person's slot 0.
std::vector<city::ClassWeapon> weaponTable(Content& c);
city::ClassWeapon unarmedSlot();

// The character types: index = sc_man.man, the hub's death and voice tables are in this order.
struct PersonType {
    const char* templateName;
    const char* shirt;     // material of the torso and arms
    const char* trousers;  // material of the legs
    bool cop;
};
const std::vector<PersonType>& personTypes();

// A person built from the template form, as a template root or a scene object.
struct PersonForm {
    std::string name;
    std::string tag = "man";
    int type = 0;                    // index into personTypes()
    const char* shirt = nullptr;     // null: the type's
    const char* trousers = nullptr;  // null: the type's
    bool bot = true;                 // carries the walking AI marker
    bool armed = false;              // sc_weapon on, with slot 0 and the holder in the right hand
    bool player = false;             // armour and parachute models, no AI
};
// Returns its root.
pf::Object* buildPerson(Content& c, const PersonForm& form, pf::Object* parent = nullptr,
                        pf::Vec3 position = {}, float yaw = 0);

// The weapon holder a weapon set carries under the right hand: "weapon_holder" with "create_point".
pf::Object* buildWeaponHolder(Content& c, pf::Object* parent);

// A prop that breaks when its health runs out (weapons_fx.cpp): a box collider of the surface material with
// sc_object_death, the intact model and the broken one (hidden).
struct DestructibleForm {
    std::string name;
    pf::Vec3 size{1, 1, 1};  // metres
    const char* material = "crate";
    const char* brokenMaterial = "crate";
    const char* surface = "Wood";  // physic material
    int health = 100;
};
// Returns its root, standing on its base.
pf::Object* buildDestructibleProp(Content& c, const DestructibleForm& form, pf::Object* parent, pf::Vec3 at,
                                  float yaw = 0);
// A few barrels and a stall about `centre`.
void placeDestructibleProps(Content& c, pf::Object* parent, pf::Vec3 centre);

// A car (vehicles.cpp): its root is on the ground and faces +z. Seats are numbered driver first, then
// front right, rear left, rear right; even seats are on the left.
struct CarForm {
    std::string name = "vehicle";
    const char* paint = "container";  // material of the hull and doors
    float mass = 1200;                // kg
    int seats = 4;                    // 1..4, each with its door
    bool police = false;
    // The geared car: body and wheels under "body", the drive, doors that swing, lamps, fire and paint.
    // Needs the assets of makeVehicles.
    bool geared = false;
    // The car-controller car: body under "chassis", wheel models under "wheels", doors that swing.
    bool controlled = false;
};
// Returns its root.
pf::Object* buildCar(Content& c, const CarForm& form, pf::Object* parent = nullptr, pf::Vec3 position = {},
                     float yaw = 0);
// Where a seat's points sit in the car's frame (metres): the occupant's holding point, the hinge of its
// door and the standing point beside the door.
pf::Vec3 carSeatPosition(int seat);
pf::Vec3 carDoorHinge(int seat);
pf::Vec3 carDoorPoint(int seat);
// The paints, burnt material, engine clips, and the fire template of the cars.
void makeVehicles(Content& c);
// The parked geared cars of a city street whose kerb on the player's side is at z = kerbZ (the street lies
// south of it), around x = centreX: "car2_player" by the player's door, then "car2_red_1", "car2_blue_1",
// "car2_white_1", "car2_red_2", "car2_blue_2", "car2_white_2".
std::vector<pf::Object*> buildStreetCars(Content& c, float kerbZ, float centreX);

// The touch HUD under "MobileInput" (hud.cpp). Widgets are placed by local position as screen fractions
// (x of the width, y from the top) and sized by scale; every panel sits at the origin with scale 1.
struct Hud {
    city::InputManager* input = nullptr;
    // The groups the hub "Game" names, and the cross-promotion button of the player's character.
    pf::Object *playerInput = nullptr, *carInput = nullptr, *boatInput = nullptr;
    pf::Object *backCamera = nullptr, *backCamera2 = nullptr, *moreGames = nullptr;
    pf::Object* deathScreen = nullptr;  // a root of its own, beside "MobileInput"
};
// Builds the HUD under `root` (and the death screen as a root of its own) and sets the player controller's
// HUD fields (labels, buttons, the follower list, textures, the help line). The hub's links to the light, the
// camera and "Game" are the caller's.
Hud buildHud(Content& c, pf::Object* root, city::sc_player& controller);

// A city's pickups around `at` (pickups.cpp): a pickup of each kind in a row, an area display over them, the
// pay zones of a hot-dog seller (healing) and a corrupt cop, each with its trader and the HUD's pay button,
// and a breakable board. Returns the roots.
std::vector<pf::Object*> buildPickups(Content& c, city::sc_game& hub, const Hud& hud, pf::Vec3 at);

// The car-controller cars of the traffic (traffic_cars.cpp): the grass and sand physic materials, the
// patches' paints, the skid-mark material, the controller's clips, its smoke, spark and fire templates and
// the car templates of trafficCarTemplates(), one per paint. Needs the assets of makeVehicles.
void makeTrafficCars(Content& c);
const std::vector<std::string>& trafficCarTemplates();
// A car-controller car in `paint`, parked: nobody controls it.
pf::Object* buildTrafficCar(Content& c, const std::string& name, const char* paint,
                            pf::Object* parent = nullptr, pf::Vec3 position = {}, float yaw = 0);
// The parked car-controller cars of the street whose kerb on the player's side is at z = kerbZ, east of
// the geared cars (x from centreX): "traffic_car_red_1" on the player's lane heading east, then
// "traffic_car_white_1", "traffic_car_blue_1", "traffic_car_red_2" on the far lane heading west.
std::vector<pf::Object*> buildParkedTrafficCars(Content& c, float kerbZ, float centreX);

// The scene objects of the car-controller cars: the pedals on a canvas under the car panel `carInput`,
// and the roots of the skid-mark mesh, the pedal holder and the spark holder. `player` is the player's
// character.
struct TrafficHolders {
    pf::Object *pedals = nullptr, *gas = nullptr, *brake = nullptr, *handbrake = nullptr, *left = nullptr,
               *right = nullptr;
    pf::Object *skidmarks = nullptr, *buttons = nullptr, *sparks = nullptr;  // roots; null when not built
};
TrafficHolders buildTrafficHolders(Content& c, pf::Object* carInput, pf::Object* player);

// The harbour basin of a city (water.cpp), "Harbour": from its origin (the foot of its ramp, on the ground) a
// ramp along +x up to the quay "Quay", whose front drops into the walled basin; the water "Water" (the volume
// with sc_water_physic, its origin at the surface) fills it, and at the basin's far end the slope "SlopeOut"
// leads out of the water over the rim "Rim" to the ramp "RampDown" back to the ground. It is 56 m long and
// 14 m across, centred on its origin's z.
constexpr float kHarbourSurface = 4;  // metres above the ground
pf::Object* buildHarbour(Content& c, pf::Object* parent = nullptr, pf::Vec3 position = {});

// A clip of `seconds` from a few harmonics of a frequency gliding from f0 to f1 (Hz), with a soft start
// and end; `rough` adds seeded noise.
std::vector<float> engineTone(std::string_view name, float seconds, float f0, float f1, float rough);

// A name for deterministic noise: the same clip always gets the same samples.
uint64_t seedOf(std::string_view name);

}  // namespace citygen

// The game manager on the hub object "Game": the asset tables every subsystem reads, the live registries
// of people, vehicles and crime scenes, the player's placement at start, the view-distance object, the
// police helicopter's return, crime-scene markers, witnesses after a death and the minimap forwarders.
#pragma once

#include <vector>

#include "characters/ClassMan.h"
#include "platform/audio/audio_clip.h"
#include "platform/math/color.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"
#include "weapons/ClassDecal.h"

namespace city {

class sc_minimap;
class sc_spawner;
class sc_player;
class sc_patches;

class sc_game : public pf::Component {
    PF_COMPONENT(sc_game)
  public:
    pf::Ref<sc_minimap> minimap_sc;  // found at start on "MiniMap"
    std::vector<pf::AudioClipRef> sound_step_default, sound_step_metal, sound_step_wood, sound_step_water;
    std::vector<pf::AudioClipRef> sound_car_crush;
    std::vector<pf::AudioClipRef> man_hit_car;   // clip 0: a moving car hits a person
    std::vector<pf::AudioClipRef> sound_kick;    // melee hits, indices 0..7
    std::vector<pf::AudioClipRef> sound_effect;  // clip 0: money changes
    pf::AudioClipRef sound_skid;
    pf::AudioClipRef sound_parachute;
    pf::AssetRef<pf::Texture2D> tex_healthbar1, tex_healthbar2;
    std::vector<ClassSound> sound_death;  // by character type sc_man.man
    std::vector<ClassVoice> sound_voice;  // by character type
    std::vector<pf::TemplateRef> grenade;
    std::vector<ClassDecal> decal;                // by surface effect index 0..5
    std::vector<pf::TemplateRef> object;          // hand-held props (entries 0, 1, 3 are used)
    std::vector<pf::Ref<pf::Object>> helecopter;  // the live helicopter per slot
    std::vector<pf::TemplateRef> helecopter_ob;
    std::vector<pf::Ref<pf::Object>> helecopter_point;
    std::vector<bool> helecopter_active;
    std::vector<pf::Color> car_color;
    int language = 0;    // from "language2": 0 Russian, 1 English
    int car_damage = 0;  // from "car_damage2"
    int car_colorran = 0;
    pf::Ref<pf::Object> fog;                              // scaled by the view distance / 100
    std::vector<pf::Ref<pf::Object>> spawn_player_point;  // by house number
    pf::TemplateRef place_death_ob;
    pf::TemplateRef health_ob, armor_ob, money_ob;
    pf::TemplateRef weapon_ob;  // the weapon holder a weapon set creates under the right hand
    pf::TemplateRef ak47_ob, aksu_ob, awp_ob, deagle_ob, flametower_ob, fnt_ob, lr300_ob, m4_ob, m16_ob,
        m60_ob, minigun_ob, p90_ob, pm_ob, rpg_ob;
    pf::TemplateRef explosion_0;
    pf::Ref<pf::Object> _camera;  // the reference point of spawning, clean-up and distance tests
    pf::Ref<sc_spawner> spawner;
    std::vector<pf::AssetRef<pf::Material>> death_car_mat;
    pf::Ref<sc_patches> script_path;
    std::vector<pf::Ref<pf::Object>> man;          // live people, in order of registration
    std::vector<pf::Ref<pf::Object>> vehicle;      // live vehicles
    std::vector<pf::Ref<pf::Object>> place_death;  // crime-scene markers
    pf::Ref<pf::Object> HomePoint;
    pf::Ref<pf::Object> PoliceDedaptmentPoint;
    pf::Ref<pf::Object> player;    // the player's character
    pf::Ref<sc_player> player_sc;  // the player controller on "Game"
    pf::Ref<pf::Object> PlayerInput, CarInput, BoatInput;
    pf::Ref<pf::Object> BackCameraButton, BackCameraButton2;
    float hele_timer = 0;  // seconds helicopter slot 0 stood empty while wanted
    std::vector<pf::Ref<pf::Object>> lanternsList;

    static void reflect(pf::TypeBuilder<sc_game>& t);

    void awake() override;
    void start() override;
    void update() override;

    // Developer and test tools, callable by name.
    void ClearPrefs();
    void AddMoney100000();

    void UpdateCameraDistance();
    void CreatePD(pf::Object* body, pf::Object* killer);
    pf::Vec3 FindBuildPoint(pf::Vec3 position, pf::Object* marker);
    void GetPositionKiller(pf::Object* killer);
    void CreateMinimapObject(int icon, pf::Object* obj, pf::Vec3 position);
    void DeleteMinimapObject(pf::Object* obj, pf::Object* icon);
    void DeleteAllMinimapObject();
    void CreateCar();
    void CreateHelecopter(int slot);
    void Death(int type, pf::Object* body);

    // The hub on "Game", or null.
    static sc_game* find(pf::World& w);
};

}  // namespace city

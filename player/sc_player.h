// The player controller on "Game", beside the game manager. It owns the cash, gives the player's
// character back its weapons, armour and parachute from the settings store when the scene starts, turns
// the input hub's flags into commands for the character, its weapon set and the camera rig, buys what
// the player looks at, keeps the list of gang followers and steers the aim assist.
//
// Sections of the implementation: sc_player.cpp (start, the frame, money, the pay zone, buying,
// followers, aim assist), sc_player_foot.cpp (control on foot and its camera choices), sc_player_hud.cpp
// (the fade-in, the HUD labels, the GUI pass, the hit flash, the player's death and the reload).
#pragma once

#include <string>
#include <vector>

#include "core/ClassLanguage.h"
#include "platform/gui/gui_style.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class Button;
class InputManager;
class gui_inventory;
class gui_label;
class sc_camera;
class sc_game;
class sc_man;
class sc_weapon;

class sc_player : public pf::Component {
    PF_COMPONENT(sc_player)
  public:
    pf::Ref<InputManager> input_man_sc;  // the input hub on "MobileInput"
    pf::Ref<pf::Object> mobile_input;    // the HUD root; its child "GUI" holds the crosshair "cross"
    std::vector<pf::AssetRef<pf::Texture2D>> cross_texture;  // full-screen crosshairs by weapon `cross` kind
    pf::AssetRef<pf::Texture2D> tex_hit;                     // full-screen hit flash
    pf::AssetRef<pf::Texture2D> tex_healthbar1, tex_healthbar2;  // enemy health bar: background, fill
    std::vector<pf::AssetRef<pf::Texture2D>> tex_wanted_stars;   // by number of stars, 0..6
    pf::GuiStyle gstyle_help;                                    // the help box
    std::vector<int> weapon;  // weapon-table numbers whose stored clips are given back at start
    pf::Ref<gui_label> label_money, label_health, label_armor, label_weapon_name, label_bullets,
        label_weapon_image, label_stars, label_cross, label_death, black_patch;
    pf::Ref<gui_label> label_price;          // name and price of the shop item looked at
    pf::Ref<Button> but_aim, but_parachute;  // aim toggle; opens the parachute while falling
    pf::Ref<gui_inventory> inv_band;         // the followers on the HUD
    pf::Ref<pf::Object> player;              // the player's character (sc_man, sc_weapon, a rigid body)
    std::vector<ClassHelp> help;             // hint lines on the right edge
    std::vector<pf::Ref<pf::Object>> band;   // gang followers, at most 5
    int money = 100;                         // dollars; replaced at start by "money2"
    int CostZone = 0;                        // dollars: price of the pay-service zone stood in; 0 outside
    bool CorruptCop = false;               // the pay-service zone clears the wanted level instead of healing
    float TimeSpeed = 1;                   // duration factor of the fade-in at scene start
    float limitTimer = 1;                  // seconds before the fade-in begins
    pf::Ref<pf::Object> enemy;             // the aim-assist target
    pf::Ref<pf::Object> _camera;           // the camera rig "Camera"
    pf::Ref<pf::Object> camera_children;   // its child "camera_child" (pitch pivot)
    pf::Ref<pf::Object> camera_transform;  // the rendering camera "Main Camera"
    pf::Ref<sc_game> game_sc;
    pf::Ref<sc_camera> script_cam;
    pf::Ref<sc_man> man_script;
    pf::Ref<sc_weapon> weapon_script;
    bool fire = false;  // aiming or shooting on foot; the aim assist runs only while set
    bool hit = false;
    bool help_active = false;
    bool aim = false;                                           // aim mode on foot, toggled by the aim button
    float help_timer = 0, fire_timer = 0, add_money_timer = 0;  // seconds
    int add_money = 0;                                          // dollars: the last money change
    int camera_int = 0;  // position in the driven vehicle's camera entries
    std::string help_text2;
    float timer = 0, timerPlus = 0;  // seconds: fade-in timers
    bool level_started = false;
    pf::Vec3 temp_direction;  // last movement direction in the camera's frame (x right, z forward)
    pf::Ref<pf::Object> boatNode;

    static void reflect(pf::TypeBuilder<sc_player>& t);

    void start() override;
    void update() override;

    void LateStart();
    void TempTargetNull();
    // Turns the character towards the sideways or diagonal direction of `temp_direction`, then jumps.
    void JumpDirection();
    void NextCamera(int num);
    void CameraCharacter();
    // Signed; the cash is not clamped. Stores the cash under "money2" and plays the money sound.
    void MoneyAdd(int amount);
    // The first slot of the weapon set holding weapon-table entry `index`; 0 when none.
    int GetWeapon(int index);
    void EndFire();
    // Adds a follower (refused at 5) or removes one, then rebuilds the HUD list. A null member only
    // rebuilds the list.
    void AddBand(pf::Ref<pf::Object> member, bool add);
    // Chooses the aim-assist target; runs every 0.1 s.
    void Aim();

    void onGUI() override;
    void Hit();
    void HitFalse();
    // Slow motion, the touch HUD hidden, and a reload through "Loading" 2 s of game time later.
    void PlayerDeath();
    void ReSpawn();
    void DrawText(float x, float y, const std::string& text, const pf::GuiStyle& style);
    void HelpActive(std::string text);
    void HelpActiveFalse();
    void HelpFalse();
    void AddHelp();
    // The percentage the HUD shows: value * 100 / max truncated toward 0, and 0 when max <= 0.
    static int HudPercent(int value, int max);

  private:
    bool ready();
    void payZone();
    void fadeIn();
    void hudLabels();
    void deathLabel();
    void moneyLines();
    void vehicleControl();
    // False when a refused purchase ends the frame's update.
    bool footControl();
    bool buyLookedAt();
    void weaponStep(int delta);
    void selectFootCamera(int num);
    void aimSteering();
    void followersRefresh();
    float rigYaw() const;
    void targetBar(int w, int h);
};

}  // namespace city

// The input hub on "MobileInput", root of the HUD. Once per frame it turns the touch buttons, the circle
// joystick and the touch drag into public flags and vectors that the player controller, the camera rig,
// the boats and the shops poll. At start it writes the game scene's option defaults to the settings
// store and applies the stored options. The pause menu and the option screens live here as well.
//
// Readers find it by the object name "MobileInput", by a component search or through `instance`.
//
// On a desktop the bound input actions (keys and mouse buttons, platform/input/input_bindings.h) feed the
// same controls: at start the hub names an action on each of its touch buttons, which then counts as
// pressed while that action is held; the move keys steer the circle joystick while no finger holds it;
// the "look" action held with the mouse moving drags the view as a finger would. A left mouse press that
// lands on a HUD button or takes the joystick belongs to that control alone and holds no action.
#pragma once

#include <string>
#include <vector>

#include "core/ClassLanguage.h"
#include "platform/gui/gui_style.h"
#include "platform/math/vector.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class Button;
class gui_button2;
class gui_label;
class in_joystick;

class InputManager : public pf::Component {
    PF_COMPONENT(InputManager)
  public:
    // The hub of the running scene, set at creation. A handle: it reads null once the hub is destroyed,
    // which every scene unload does.
    static pf::Ref<InputManager> instance;

    pf::Ref<gui_label> label_price;       // the showroom's price label, hidden while paused
    pf::Ref<pf::Object> MoreGamesCanvas;  // cross-promotion panel, shown at start
    pf::Ref<pf::Object> light_object;     // the scene's main light, set by the graphics level
    pf::Ref<pf::Object> main_camera;      // its root receives "UpdateCameraRotateValue"
    // Control panels, shown and hidden by their owners.
    pf::Ref<pf::Object> man_control, car_control, car_shop, player_garage, weapon_shop;
    pf::Ref<pf::Object> menu;                          // the pause-menu panel
    pf::Ref<pf::Object> Options;                       // the options panel
    pf::Ref<pf::Object> Missions;                      // a missions panel of the HUD
    std::vector<std::string> active_menus;             // names of the HUD objects that pausing hid
    pf::Ref<pf::Object> GameController;                // the central object "Game"
    std::vector<pf::Ref<pf::Object>> DisablePauseBtn;  // further objects hidden while paused
    std::vector<ClassMenuLanguage> button_menu_name;   // pause-menu captions by language number
    int language_num = 0;  // language of the hub's and its readers' texts (1 from start on)

    // Published every unpaused frame.
    pf::Vec2 movement;  // walking direction, axis-snapped; (0, 0) while paused
    pf::Vec2 view;  // camera turn rate of this frame, each -2..2; (0, 0) while paused or the drag is blocked
    int money_bonus = 0;           // cash waiting to be credited by the player controller
    bool jump = false;             // down-press
    bool run = false;              // held
    bool sit_car = false;          // down-press
    bool fire = false;             // held; false while paused
    bool fire_down = false;        // down-press
    bool aim = false;              // down-press
    bool weapon_next = false;      // down-press
    bool weapon_previous = false;  // down-press
    bool pause = false;            // the game is paused
    bool camera = false;           // down-press
    bool car_forward = false, car_back = false, car_left = false,
         car_right = false;                                        // held; false while paused
    bool car_next = false, car_previous = false, car_buy = false;  // down-press
    bool garage_car_next = false, garage_car_previous = false;     // down-press
    bool weapon_buy = false;                                       // down-press
    bool buyHeal = false;                                          // down-press

    // Pause-menu buttons.
    pf::Ref<gui_button2> resumeButton, optionButton, menuButton, rateButton, soundButton;
    pf::Ref<gui_button2> houseSaveButton;  // shown and polled by the houses

    // Touch buttons of the HUD.
    pf::Ref<Button> jumpButton, runButton, useButton, sitCarButton, fireButton, aimButton, weaponNextButton,
        weaponPreviousButton, pauseButton, cameraButton, carForwardButton, carBackButton, carLeftButton,
        carRightButton, carNextButton, carPreviousButton, carBuyButton, garageCarNextButton,
        garageCarPreviousButton, weaponBuyButton, factoryBuyButton, houseBuyButton, backCameraButton,
        backCameraButton2, buyHealButton;

    pf::Ref<pf::Object> GUIObject, MiniMap, ButtonDonat;  // further HUD objects hidden while paused
    pf::Ref<gui_label> money, money_add;                  // cash and cash-change labels
    pf::Ref<gui_label> label_0, label_1, label_2, label_3, label_4;  // texts of the factories and houses
    pf::Ref<in_joystick> movementJoystick1;                          // drawn only; nothing reads it
    pf::Ref<in_joystick> movementJoystick2;                          // its direction blocks the touch drag
    pf::Vec3 rotation;  // drag of the last late update, pixels (touch coordinates, y up)

    // Option screens.
    std::vector<pf::Ref<gui_button2>> button_lan;           // 0, 1 the languages, 2 back
    std::vector<pf::Ref<gui_button2>> button_opt;           // 0 graphics, 1 game, 2 language, 3 audio, 4 back
    std::vector<pf::Ref<gui_button2>> button_graphics_opt;  // levels 0..5, 6 back
    std::vector<pf::Ref<gui_button2>>
        button_game_opt;  // 0 car damage, 1 back, 2 advanced control, 3 right joystick
    std::vector<pf::Ref<gui_button2>> button_audio_opt;  // 0 back
    pf::Ref<pf::Object> OptionLanguage, graphics_options, game_options, audio_options;
    pf::GuiStyle gui_style_0;         // slider labels
    pf::AssetRef<pf::GuiSkin> style;  // sliders
    std::vector<ClassMenuLanguage> lan_button_name, opt_button_name, opt_video_name, opt_game_name,
        opt_audio_name;  // caption tables by language number

    // Option values being edited, loaded at start.
    int car_count = 0, man_count = 0, traffic_timer = 0, camera_distance = 0, touch_speed = 0,
        music_level = 0, sound_level = 0;

    pf::Ref<pf::Object> TestJoystickCircle;  // the circle joystick's object
    bool TestJoystickCircleBolean = false;   // the advanced-control option is on
    pf::Vec2 dir;                            // the circle joystick's direction, written by its "UpdateDir"

    static void reflect(pf::TypeBuilder<InputManager>& t);

    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

    // The drag of the last late update as a turn rate, each component -2..2.
    pf::Vec2 GetRotation() const;

    // Hides (false) or restores (true) the HUD list; hiding first forgets what the last pause hid.
    void ActiveGUI(bool active);
    // true: activates the item once for each entry of `active_menus` with its name; false: hides it when
    // it is active itself and records its name.
    void ActivateItem(pf::Object* _item, bool _try_enable);
    // true switches the sound off.
    void EnableSounds(bool _on);
    // Stores and applies a graphics level 0..5.
    void SetGraphicLevel(int level_id, bool not_change_distance = false);

  private:
    void bindButtons();
    void claimHudPress();
    void snapDir();
    void readButtons();
    void pauseMenuStep();
};

}  // namespace city

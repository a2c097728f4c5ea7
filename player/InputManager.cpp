// Sections: registration; lifecycle (creation, start, destroy); the frame (flags, snap, drag); HUD and
// option helpers used by the start and the pause menu.
#include "player/InputManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/checked.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/JoystickCircle.h"
#include "player/gui_button2.h"
#include "player/gui_label.h"
#include "player/in_joystick.h"

namespace city {

// Names the manager whose awake ran last, until that one is destroyed.
pf::Ref<InputManager> InputManager::instance;

namespace {

// Screen fractions, as Button reads its position: on 1280 by 720 the advanced place is about x
// 269, y 439 from the top.
constexpr pf::Vec3 kRunButtonAdvanced{0.21f, 0.61f, 0};
constexpr pf::Vec3 kRunButtonSimple{0.1f, 0.85f, 0};

// A button the scene left unset reads as not pressed.
bool held(const pf::Ref<Button>& b) {
    const Button* p = b.get();
    return p && p->IsPressed();
}
bool downPress(const pf::Ref<Button>& b) {
    const Button* p = b.get();
    return p && p->IsDownPressed();
}

void setDefault(pf::Prefs& prefs, const char* key, int value) {
    // Writing only a missing key lets a stored choice survive later starts.
    if (!prefs.hasKey(key)) prefs.setInt(key, value);
}

template <class T>
pf::Object* objectOf(const pf::Ref<T>& r) {
    // Together with the overload below, this lets ActiveGUI put component and object references in
    // one list. An unset reference becomes null, which ActivateItem skips.
    T* p = r.get();
    return p ? &p->object() : nullptr;
}
pf::Object* objectOf(const pf::Ref<pf::Object>& r) {
    return r.get();
}

}  // namespace

// ---- registration ----

void InputManager::reflect(pf::TypeBuilder<InputManager>& t) {
    t.PF_FIELD(label_price)
        .PF_FIELD(MoreGamesCanvas)
        .PF_FIELD(light_object)
        .PF_FIELD(main_camera)
        .PF_FIELD(man_control)
        .PF_FIELD(car_control)
        .PF_FIELD(car_shop)
        .PF_FIELD(player_garage)
        .PF_FIELD(weapon_shop)
        .PF_FIELD(menu)
        .PF_FIELD(Options)
        .PF_FIELD(Missions)
        .PF_FIELD(active_menus)
        .PF_FIELD(GameController)
        .PF_FIELD(DisablePauseBtn)
        .PF_FIELD(button_menu_name)
        .PF_FIELD(language_num)
        .PF_FIELD(movement)
        .PF_FIELD(view)
        .PF_FIELD(money_bonus)
        .PF_FIELD(jump)
        .PF_FIELD(run)
        .PF_FIELD(sit_car)
        .PF_FIELD(fire)
        .PF_FIELD(fire_down)
        .PF_FIELD(aim)
        .PF_FIELD(weapon_next)
        .PF_FIELD(weapon_previous)
        .PF_FIELD(pause)
        .PF_FIELD(camera)
        .PF_FIELD(car_forward)
        .PF_FIELD(car_back)
        .PF_FIELD(car_left)
        .PF_FIELD(car_right)
        .PF_FIELD(car_next)
        .PF_FIELD(car_previous)
        .PF_FIELD(car_buy)
        .PF_FIELD(garage_car_next)
        .PF_FIELD(garage_car_previous)
        .PF_FIELD(weapon_buy)
        .PF_FIELD(buyHeal)
        .PF_FIELD(resumeButton)
        .PF_FIELD(optionButton)
        .PF_FIELD(menuButton)
        .PF_FIELD(rateButton)
        .PF_FIELD(soundButton)
        .PF_FIELD(houseSaveButton)
        .PF_FIELD(jumpButton)
        .PF_FIELD(runButton)
        .PF_FIELD(useButton)
        .PF_FIELD(sitCarButton)
        .PF_FIELD(fireButton)
        .PF_FIELD(aimButton)
        .PF_FIELD(weaponNextButton)
        .PF_FIELD(weaponPreviousButton)
        .PF_FIELD(pauseButton)
        .PF_FIELD(cameraButton)
        .PF_FIELD(carForwardButton)
        .PF_FIELD(carBackButton)
        .PF_FIELD(carLeftButton)
        .PF_FIELD(carRightButton)
        .PF_FIELD(carNextButton)
        .PF_FIELD(carPreviousButton)
        .PF_FIELD(carBuyButton)
        .PF_FIELD(garageCarNextButton)
        .PF_FIELD(garageCarPreviousButton)
        .PF_FIELD(weaponBuyButton)
        .PF_FIELD(factoryBuyButton)
        .PF_FIELD(houseBuyButton)
        .PF_FIELD(backCameraButton)
        .PF_FIELD(backCameraButton2)
        .PF_FIELD(buyHealButton)
        .PF_FIELD(GUIObject)
        .PF_FIELD(MiniMap)
        .PF_FIELD(ButtonDonat)
        .PF_FIELD(money)
        .PF_FIELD(money_add)
        .PF_FIELD(label_0)
        .PF_FIELD(label_1)
        .PF_FIELD(label_2)
        .PF_FIELD(label_3)
        .PF_FIELD(label_4)
        .PF_FIELD(movementJoystick1)
        .PF_FIELD(movementJoystick2)
        .PF_FIELD(rotation)
        .PF_FIELD(button_lan)
        .PF_FIELD(button_opt)
        .PF_FIELD(button_graphics_opt)
        .PF_FIELD(button_game_opt)
        .PF_FIELD(button_audio_opt)
        .PF_FIELD(OptionLanguage)
        .PF_FIELD(graphics_options)
        .PF_FIELD(game_options)
        .PF_FIELD(audio_options)
        .PF_FIELD(gui_style_0)
        .PF_FIELD(style)
        .PF_FIELD(lan_button_name)
        .PF_FIELD(opt_button_name)
        .PF_FIELD(opt_video_name)
        .PF_FIELD(opt_game_name)
        .PF_FIELD(opt_audio_name)
        .PF_FIELD(car_count)
        .PF_FIELD(man_count)
        .PF_FIELD(traffic_timer)
        .PF_FIELD(camera_distance)
        .PF_FIELD(touch_speed)
        .PF_FIELD(music_level)
        .PF_FIELD(sound_level)
        .PF_FIELD(TestJoystickCircle)
        .PF_FIELD(TestJoystickCircleBolean)
        .PF_FIELD(dir)
        .PF_OP(ActiveGUI)
        .PF_OP(EnableSounds);
}

// ---- lifecycle ----

void InputManager::awake() {
    instance = this;
}

void InputManager::onDestroy() {
    // A newer manager may already have taken the slot; destroying the older one must not clear it.
    if (instance.same(pf::Ref<InputManager>(this))) instance = nullptr;
}

void InputManager::start() {
    pf::Prefs& prefs = world().prefs();
    language_num = 1;
    // Handing the stored value to EnableSounds applies it to the volume and the icons, and also
    // writes the key on a first run.
    EnableSounds(prefs.getInt("sound_disabled2") == 1);

    if (const ClassMenuLanguage* names =
            at(button_menu_name, language_num, "InputManager.button_menu_name")) {
        // The order is that of the captions in a language entry: 0 goes to resume, 1 to options, 2
        // to the menu, 3 to rate. An unset button is skipped without shifting the others.
        const pf::Ref<gui_button2>* buttons[] = {&resumeButton, &optionButton, &menuButton, &rateButton};
        for (int i = 0; i < 4; ++i) {
            gui_button2* b = buttons[i]->get();
            if (!b) continue;
            if (const std::string* caption = at(names->language, i, "InputManager.button_menu_name.language"))
                b->text = *caption;
        }
    }

    // The defaults go in before the fields are loaded further down, so a first run reads 8 cars
    // and a camera distance of 200 from the same keys as any later run.
    setDefault(prefs, "car_count2", 8);
    setDefault(prefs, "man_count2", 15);
    setDefault(prefs, "camera_distance2", 200);
    setDefault(prefs, "touch_speed2", 50);
    setDefault(prefs, "sound_level2", 10);
    setDefault(prefs, "music_level2", 10);
    setDefault(prefs, "advancedControl", 1);

    TestJoystickCircleBolean = prefs.getInt("advancedControl") != 0;
    if (pf::Object* run_object = objectOf(runButton))
        run_object->transform().setPosition(TestJoystickCircleBolean ? kRunButtonAdvanced : kRunButtonSimple);
    // False hides the joystick and adds its name to active_menus. True does not force it on: it
    // activates the object only if its name is already in that list.
    ActivateItem(TestJoystickCircle.get(), TestJoystickCircleBolean);

    // The game manager reads this at its own start to pick the police-department respawn.
    prefs.setInt("SpawnPoint2", 0);

    car_count = prefs.getInt("car_count2");
    man_count = prefs.getInt("man_count2");
    traffic_timer = prefs.getInt("traffic_timer2");
    camera_distance = prefs.getInt("camera_distance2");
    touch_speed = prefs.getInt("touch_speed2");
    sound_level = prefs.getInt("sound_level2");
    music_level = prefs.getInt("music_level2");

    // SetGraphicLevel stores what it is given, so the fallback level 1 is needed only while
    // quality2 does not exist yet.
    SetGraphicLevel(prefs.hasKey("quality2") ? prefs.getInt("quality2") : 1);
    setDefault(prefs, "car_damage2", 0);

    if (pf::Object* canvas = MoreGamesCanvas.get()) canvas->setActive(true);
    bindButtons();
}

void InputManager::bindButtons() {
    // The action names of the desktop bindings table (content/bindings.json), one per touch button.
    const std::pair<pf::Ref<Button>*, const char*> table[] = {
        {&jumpButton, "jump"},
        {&runButton, "run"},
        {&sitCarButton, "vehicle"},
        {&fireButton, "fire"},
        {&aimButton, "aim"},
        {&weaponNextButton, "weapon_next"},
        {&weaponPreviousButton, "weapon_previous"},
        {&cameraButton, "camera"},
        {&pauseButton, "pause"},
    };
    // Once a name is set, Button::update counts the held key as a press, and the polling in
    // readButtons needs no separate keyboard path. A name the scene already chose wins, and unset
    // buttons are skipped.
    for (const auto& [ref, action] : table)
        if (Button* b = ref->get(); b && b->action.empty()) b->action = action;
}

// ---- the frame ----

void InputManager::update() {
    // Stands before the pause branch so that a click on the HUD is claimed in paused frames too.
    claimHudPress();
    if (pause) {
        // readButtons is not reached while paused, so these values would otherwise stay as the
        // last unpaused frame left them, and a reader would go on walking, firing or steering.
        movement = {};
        view = {};
        fire = false;
        car_forward = car_back = car_left = car_right = false;
        // A press seen in the last unpaused frame must not act again on every paused frame.
        jump = sit_car = fire_down = aim = weapon_next = weapon_previous = camera = false;
        car_next = car_previous = car_buy = garage_car_next = garage_car_previous = false;
        weapon_buy = buyHeal = false;
        pauseMenuStep();
        return;
    }

    if (pf::Object* joystick = TestJoystickCircle.get(); joystick && joystick->activeInHierarchy())
        joystick->sendMessage("UpdateDir");
    // The order matters: the joystick gets its UpdateDir message first, then dir is snapped, and
    // only then is movement taken from it, so readers see one of the snapped directions.
    snapDir();
    // The vertical axis is reversed: a snapped dir of (0, 1) gives a movement of (0, -1).
    movement = {dir.x, -dir.y};

    const in_joystick* stick = movementJoystick2.get();
    const bool dragBlocked = stick && stick->GetDirection().length() != 0;
    // A deflected second joystick blocks the drag, so the finger on that stick does not turn the
    // view as well. The rotation read here was gathered by lateUpdate of the frame before, so the
    // view follows a drag one frame later.
    view = dragBlocked ? pf::Vec2{} : GetRotation();

    readButtons();
    pauseMenuStep();
}

void InputManager::claimHudPress() {
    pf::Input& in = world().input();
    // Only the frame in which the button goes down is examined. A drag that starts in the open and
    // later crosses a HUD element is therefore not claimed.
    if (!in.mouseAsFinger() || !in.getMouseButtonDown(0)) return;
    const pf::Vec2 p = in.mousePosition();
    bool onHud = false;
    // Disabled components are passed over, so a click on the place of a switched-off button stays
    // free for the game.
    for (const Button* b : world().findObjectsOfType<Button>())
        if (b->enabled() && b->Contains(p)) onHud = true;
    const float h = static_cast<float>(pf::Screen::height(world()));
    // Button::Contains flips y itself, while this rectangle is tested directly and needs the flip
    // here: on a height of 720 a click at y 700 is tested at 20.
    for (const gui_button2* b : world().findObjectsOfType<gui_button2>())
        if (b->enabled() && b->rect.contains({p.x, h - p.y})) onHud = true;
    if (pf::Object* o = TestJoystickCircle.get())
        if (const JoystickCircle* j = o->getComponent<JoystickCircle>(); j && j->TakesTouchAt(p))
            onHud = true;
    // Claimed once, however many elements overlap at the point, so that a click which works the
    // HUD is not also taken as a mouse action of the game.
    if (onHud) in.claimMouseButton(0);
}

void InputManager::snapDir() {
    // Reduces dir to the stronger axis at full length: (0.8, 0.3) becomes (1, 0) and (-0.2, -0.6)
    // becomes (0, -1). Zero and exact diagonals such as (0.5, 0.5) match no branch and pass
    // through unchanged.
    const float x = dir.x, y = dir.y, ax = std::abs(x), ay = std::abs(y);
    if (x > 0 && ax > ay)
        dir = {1, 0};
    else if (x < 0 && ax > ay)
        dir = {-1, 0};
    else if (y > 0 && ay > ax)
        dir = {0, 1};
    else if (y < 0 && ay > ax)
        dir = {0, -1};
}

void InputManager::readButtons() {
    // Flags read with held last as long as the press, those read with downPress only for its first
    // frame, so a jump or a weapon change happens once per press. The assignments are
    // unconditional: a released or unset button clears its flag. The fire button feeds both kinds,
    // fire for as long as it is held and fire_down for the first frame.
    buyHeal = downPress(buyHealButton);
    jump = downPress(jumpButton);
    run = held(runButton);
    sit_car = downPress(sitCarButton);
    fire = held(fireButton);
    fire_down = downPress(fireButton);
    aim = downPress(aimButton);
    weapon_next = downPress(weaponNextButton);
    weapon_previous = downPress(weaponPreviousButton);
    camera = downPress(cameraButton);
    car_forward = held(carForwardButton);
    car_back = held(carBackButton);
    car_left = held(carLeftButton);
    car_right = held(carRightButton);
    car_next = downPress(carNextButton);
    car_previous = downPress(carPreviousButton);
    car_buy = downPress(carBuyButton);
    garage_car_next = downPress(garageCarNextButton);
    garage_car_previous = downPress(garageCarPreviousButton);
    weapon_buy = downPress(weaponBuyButton);
}

void InputManager::pauseMenuStep() {
    // The pause menu and the option screens hook in here, paused or not.
}

pf::Vec2 InputManager::GetRotation() const {
    const float w = static_cast<float>(pf::Screen::width(world()));
    const float h = static_cast<float>(pf::Screen::height(world()));
    // Dividing by the screen size makes a drag over the same share of the screen turn the view
    // equally at any resolution. On 1280 by 720, 4 pixels across give 1.25 and 7.2 pixels up give
    // 1; the limit of 2 is reached at 6.4 and 14.4 pixels.
    return {std::clamp(rotation.x * 400.f / w, -2.f, 2.f), std::clamp(rotation.y * 100.f / h, -2.f, 2.f)};
}

void InputManager::lateUpdate() {
    // Starting from zero ends the turn in the first frame without a drag.
    rotation = {};
    const int w = pf::Screen::width(world());
    // The band leaves the walking joystick on the left and the action buttons on the right alone.
    const float left = static_cast<float>(w) / 3.5f;
    // On a width of 1280 the band runs from about 366 to 1098; w / 7 is an integer division and
    // gives 182.
    const float right = static_cast<float>(w - w / 7);
    const pf::Input& in = world().input();
    for (const pf::Touch& t : in.touches()) {
        if (t.position.x > left && t.position.x < right) {
            // The first touch inside the band decides even when it rests: its zero delta is kept,
            // and neither later touches nor the mouse are consulted.
            rotation = {t.deltaPosition.x, t.deltaPosition.y, 0};
            return;
        }
    }
    // The mouse moved with the look action held drags the view from anywhere on the screen.
    if (in.getAction("look")) rotation = {in.mouseDelta().x, in.mouseDelta().y, 0};
}

// ---- HUD and option helpers ----

void InputManager::ActiveGUI(bool active) {
    // Hiding begins a fresh list, which ActivateItem fills with the name of each item it turns
    // off; showing brings back only listed items, so those that were already off stay off. Hide
    // and show calls have to alternate, because a second hide empties the list and finds no active
    // item to record. The clearing must come before the loop, or it would drop the names just
    // recorded.
    if (!active) active_menus.clear();
    pf::Object* items[] = {objectOf(buyHealButton),
                           objectOf(Missions),
                           objectOf(jumpButton),
                           objectOf(runButton),
                           objectOf(useButton),
                           objectOf(sitCarButton),
                           objectOf(fireButton),
                           objectOf(weaponNextButton),
                           objectOf(weaponPreviousButton),
                           objectOf(carBuyButton),
                           objectOf(weaponBuyButton),
                           objectOf(factoryBuyButton),
                           objectOf(houseBuyButton),
                           objectOf(backCameraButton),
                           objectOf(backCameraButton2),
                           objectOf(man_control),
                           objectOf(car_control),
                           objectOf(weapon_shop),
                           objectOf(money),
                           objectOf(label_0),
                           objectOf(label_1),
                           objectOf(label_2),
                           objectOf(label_3),
                           objectOf(GUIObject),
                           objectOf(pauseButton),
                           objectOf(MiniMap),
                           objectOf(ButtonDonat),
                           objectOf(carForwardButton),
                           objectOf(carBackButton),
                           objectOf(carLeftButton),
                           objectOf(carRightButton)};
    for (pf::Object* item : items) ActivateItem(item, active);
}

void InputManager::ActivateItem(pf::Object* _item, bool _try_enable) {
    if (!_item) return;
    if (_try_enable) {
        // Items are matched by name, not by identity, so objects sharing a name with a hidden one
        // come back with it. The names are not removed here; they stay listed after the item is
        // shown.
        for (const std::string& name : active_menus)
            if (name == _item->name()) _item->setActive(true);
    } else if (_item->activeSelf()) {
        // Reached only for an item that is switched on itself. Under an inactive parent it still
        // counts as on, so it is recorded and can be restored later.
        _item->setActive(false);
        active_menus.push_back(_item->name());
    }
}

void InputManager::EnableSounds(bool _on) {
    // The argument works as a mute switch: true sets the volume to 0, shows "music_off" and stores
    // 1 in sound_disabled2, which is the value start compares with. Without an audio system the
    // icons and the preference still change.
    if (pf::AudioSystem* audio = pf::AudioSystem::of(world()))
        audio->setMasterVolume(_on ? 0.f : 1.f);
    else
        pf::logOnce(pf::LogLevel::Warning, "InputManager:audio",
                    "InputManager: no audio system to switch the sound");
    if (pf::Object* button = objectOf(soundButton)) {
        if (pf::Transform* off = button->transform().find("music_off")) off->object().setActive(_on);
        if (pf::Transform* on = button->transform().find("music_on")) on->object().setActive(!_on);
    }
    world().prefs().setInt("sound_disabled2", _on ? 1 : 0);
}

void InputManager::SetGraphicLevel(int level_id, bool not_change_distance) {
    pf::Prefs& prefs = world().prefs();
    // Stored first, since the last line reads the level back from the preferences and a receiver
    // of the message sent before it can already find the new value there.
    prefs.setInt("quality2", level_id);
    if (pf::Object* light_holder = light_object.get()) {
        if (auto* light = light_holder->getComponent<pf::Light>()) {
            // Levels up to 3 light per vertex without shadows, 4 and 5 per pixel with hard
            // shadows. Above 5 the light keeps the settings it has, so going from 2 straight to 6
            // leaves it without shadows.
            if (level_id <= 3) {
                light->renderMode = pf::LightRenderMode::ForceVertex;
                light->shadows = pf::LightShadows::None;
            } else if (level_id <= 5) {
                light->renderMode = pf::LightRenderMode::ForcePixel;
                light->shadows = pf::LightShadows::Hard;
            }
        }
    }
    if (GameController) world().send(GameController, "UpdateCameraDistance");
    pf::QualitySettings::of(world()).setLevel(prefs.getInt("quality2"));
}

}  // namespace city

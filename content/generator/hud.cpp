// The touch HUD under "MobileInput": the input hub, the on-foot buttons, the circle joystick, the status
// labels, the hidden panels of the vehicle, the shops, the garage and the pause menu with its option
// screens, and the caption tables. Positions are screen fractions (x of the width, y from the top) and
// scales are sizes: a touch button's scale is a fraction of the mean screen side, a label's or a menu
// button's a fraction of the width and of the height.
//
// The layout keeps three zones apart, as the hub reads them: the left half takes the circle joystick,
// the band between 1/3.5 and 6/7 of the width turns the camera, and the right edge holds the action
// buttons. The middle of the screen stays clear so a drag there only turns the camera.
#include <memory>
#include <string>
#include <vector>

#include "content/generator/content.h"
#include "platform/gui/screen_picture.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "player/gui_button2.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/in_joystick.h"
#include "player/sc_player.h"

namespace citygen {

namespace {

constexpr float kRingRadius = 0.08f;  // circle joystick ring, fraction of the screen width
// The joystick's pictures are sized in pixels for a 1280-pixel-wide screen (the game's default).
constexpr float kRingPixels = kRingRadius * 1280;
constexpr float kThumbPixels = 32;

pf::GuiStyle textStyle(pf::TextAnchor alignment) {
    pf::GuiStyle s;
    s.alignment = alignment;
    s.normal.textColor = pf::Color::white();
    s.clipping = pf::TextClipping::Overflow;
    return s;
}

std::shared_ptr<pf::GuiStyle> sharedStyle(pf::TextAnchor alignment) {
    return std::make_shared<pf::GuiStyle>(textStyle(alignment));
}

// Captions by language: entry 0 Russian, entry 1 English (the one the game uses).
std::vector<city::ClassMenuLanguage> captions(const std::vector<std::string>& russian,
                                              const std::vector<std::string>& english) {
    city::ClassMenuLanguage ru, en;
    ru.language = russian;
    en.language = english;
    return {ru, en};
}

struct Builder {
    Content& c;
    std::shared_ptr<pf::GuiStyle> menuText = sharedStyle(pf::TextAnchor::MiddleCenter);
    std::shared_ptr<pf::GuiStyle> hudText = sharedStyle(pf::TextAnchor::MiddleLeft);
    std::shared_ptr<pf::GuiStyle> hudTextCentre = sharedStyle(pf::TextAnchor::MiddleCenter);

    pf::Object* panel(const std::string& name, pf::Object* parent, bool shown) {
        pf::Object* o = c.object(name, parent);
        o->setActive(shown);
        return o;
    }

    // A touch button centred at (x, y), `size` of the mean screen side, with a picture and a caption.
    city::Button* button(const std::string& name, pf::Object* parent, float x, float y, float size,
                         const char* picture, const std::string& caption) {
        return buttonOn(c.object(name, parent), x, y, size, picture, caption);
    }
    city::Button* buttonOn(pf::Object* o, float x, float y, float size, const char* picture,
                           const std::string& caption) {
        o->transform().setLocalPosition({x, y, 0});
        o->transform().setLocalScale({size, size, 1});
        auto* b = c.add<city::Button>(o);
        b->image = c.asset<pf::Texture2D>(picture);
        b->text = caption;
        b->draw_text = !caption.empty();
        b->gui_style_0 = textStyle(pf::TextAnchor::MiddleCenter);
        return b;
    }

    // A label whose top-left corner is at (x, y), `w` x `h` of the screen's sides.
    city::gui_label* label(const std::string& name, pf::Object* parent, float x, float y, float w, float h,
                           std::shared_ptr<pf::GuiStyle> style, const std::string& text,
                           const char* picture = nullptr) {
        pf::Object* o = c.object(name, parent, {x, y, 0}, {}, {w, h, 1});
        auto* l = c.add<city::gui_label>(o);
        l->gui_style = std::move(style);
        l->text = text;
        l->font_size = 2;
        l->Shadow = true;
        if (picture) l->texture = c.asset<pf::Texture2D>(picture);
        return l;
    }

    // A menu button centred at (x, y), `w` x `h` of the screen's sides.
    city::gui_button2* menuButton(const std::string& name, pf::Object* parent, float x, float y, float w,
                                  float h, const std::string& caption) {
        pf::Object* o = c.object(name, parent, {x, y, 0}, {}, {w, h, 1});
        auto* b = c.add<city::gui_button2>(o);
        b->center = true;
        b->texture = c.asset<pf::Texture2D>("button_wide");
        b->gui_style_text = menuText;
        b->text = caption;
        b->font_size = 2;
        b->Shadow = true;
        b->sound = c.clip("weapon_select");
        return b;
    }

    // A column of menu buttons down the middle of the screen, one per caption.
    std::vector<pf::Ref<city::gui_button2>> column(const std::string& prefix, pf::Object* parent,
                                                   const std::vector<std::string>& names, float top,
                                                   float step) {
        std::vector<pf::Ref<city::gui_button2>> out;
        for (size_t i = 0; i < names.size(); ++i)
            out.emplace_back(menuButton(prefix + std::to_string(i), parent, 0.5f,
                                        top + step * static_cast<float>(i), 0.32f, step * 0.8f, names[i]));
        return out;
    }
};

}  // namespace

Hud buildHud(Content& c, pf::Object* root, city::sc_player& ctl) {
    Builder b{c};
    Hud hud;
    auto* in = c.add<city::InputManager>(root);
    hud.input = in;

    // ---- the control groups the hub switches, with the on-foot buttons ----
    hud.playerInput = c.object("PlayerInput", root);
    hud.carInput = c.object("CarInput", root);
    hud.boatInput = c.object("BoatInput", root);
    // The driving groups show only while the player sits in a vehicle: the character switches them.
    hud.carInput->setActive(false);
    hud.boatInput->setActive(false);

    pf::Object* man = b.panel("man_control", hud.playerInput, true);
    in->man_control = man;
    // The hub moves the run button at its start to (0.21, 0.61) or (0.1, 0.85), by the control option.
    in->runButton = b.button("runButton", man, 0.21f, 0.61f, 0.09f, "button_round", "RUN");
    in->jumpButton = b.button("jumpButton", man, 0.93f, 0.58f, 0.09f, "button_round", "JUMP");
    in->useButton = b.button("useButton", man, 0.93f, 0.44f, 0.08f, "button_round", "USE");
    in->fireButton = b.button("fireButton", man, 0.9f, 0.8f, 0.14f, "button_round", "FIRE");
    // The aim toggle shows only while armed; the controller shows and hides it.
    city::Button* aim = b.button("aimButton", man, 0.76f, 0.84f, 0.08f, "button_round", "AIM");
    aim->object().setActive(false);
    in->aimButton = aim;
    in->weaponPreviousButton =
        b.button("weaponPreviousButton", man, 0.39f, 0.08f, 0.07f, "button_square", "<");
    in->weaponNextButton = b.button("weaponNextButton", man, 0.61f, 0.08f, 0.07f, "button_square", ">");
    // Switched on by the controller while falling with a parachute.
    city::Button* chute = b.button("parachuteButton", man, 0.76f, 0.66f, 0.08f, "button_round", "OPEN");
    chute->setEnabled(false);

    pf::Object* car = b.panel("car_control", hud.carInput, false);
    in->car_control = car;
    in->carLeftButton = b.button("carLeftButton", car, 0.08f, 0.8f, 0.12f, "button_square", "<");
    in->carRightButton = b.button("carRightButton", car, 0.22f, 0.8f, 0.12f, "button_square", ">");
    in->carForwardButton = b.button("carForwardButton", car, 0.91f, 0.62f, 0.12f, "button_square", "GO");
    in->carBackButton = b.button("carBackButton", car, 0.91f, 0.84f, 0.1f, "button_square", "BACK");

    // ---- "GUI": the crosshair and the vehicle entry button ----
    pf::Object* gui = c.object("GUI", root);
    city::gui_label* cross = b.label("cross", gui, 0.5f, 0.5f, 0.09f, 0.09f, nullptr, "", "cross_1");
    cross->center = true;
    cross->proporce = true;
    cross->Shadow = false;
    cross->object().setActive(false);  // shown while armed
    in->sitCarButton = b.button("sit_car", gui, 0.93f, 0.3f, 0.09f, "button_round", "CAR");

    // ---- status labels ----
    pf::Object* status = b.panel("GUIObject", root, true);
    in->GUIObject = status;
    city::gui_label* money = b.label("money", status, 0.02f, 0.02f, 0.25f, 0.06f, b.hudText, "$ 0");
    money->font_size = 3;
    in->money = money;
    // A style of its own: the controller colours the change green or red.
    in->money_add =
        b.label("money_add", status, 0.02f, 0.08f, 0.25f, 0.05f, sharedStyle(pf::TextAnchor::MiddleLeft), "");
    city::gui_label* health = b.label("label_health", status, 0.02f, 0.14f, 0.2f, 0.05f, b.hudText, "+ 100");
    city::gui_label* armor = b.label("label_armor", status, 0.02f, 0.19f, 0.2f, 0.05f, b.hudText, "");
    city::gui_label* stars =
        b.label("label_stars", status, 0.02f, 0.25f, 0.18f, 0.05f, nullptr, "", "stars_0");
    // The controller puts the weapon's picture here.
    city::gui_label* weaponImage =
        b.label("label_weapon_image", status, 0.44f, 0.02f, 0.12f, 0.1f, nullptr, "");
    weaponImage->alpha = 0.9f;
    city::gui_label* weaponName =
        b.label("label_weapon_name", status, 0.42f, 0.12f, 0.16f, 0.04f, b.hudTextCentre, "Unarmed");
    city::gui_label* bullets =
        b.label("label_bullets", status, 0.42f, 0.16f, 0.16f, 0.04f, b.hudTextCentre, "");

    // ---- top right: camera and pause ----
    in->cameraButton = b.button("cameraButton", root, 0.86f, 0.07f, 0.07f, "button_square", "CAM");
    in->pauseButton = b.button("pauseButton", root, 0.94f, 0.07f, 0.07f, "button_square", "II");

    // The back-camera buttons of the vehicles, hidden until a vehicle shows them.
    hud.backCamera = c.object("BackCameraButton", root);
    hud.backCamera->setActive(false);
    in->backCameraButton = b.buttonOn(hud.backCamera, 0.86f, 0.2f, 0.07f, "button_square", "<>");
    hud.backCamera2 = c.object("BackCameraButton2", root);
    hud.backCamera2->setActive(false);
    in->backCameraButton2 = b.buttonOn(hud.backCamera2, 0.86f, 0.2f, 0.07f, "button_square", "<>");

    // ---- the circle joystick: ring first, then thumb ----
    pf::Object* stickObject = c.object("TestJoystickCircle", root);
    auto* stick = c.add<city::JoystickCircle>(stickObject);
    stick->manager = in;
    stick->areaAvailableRatio = {0, 0, 0.5f, 1};
    stick->isDynamicLocation = true;
    stick->radiusThumbAreaRatio = kRingRadius;
    stick->timeFadeInThumbArea = stick->timeFadeInThumbFinger = 0.15f;
    stick->timeFadeOutThumbArea = stick->timeFadeOutThumbFinger = 0.3f;
    stick->timeReturnBackOrigin = 0.15f;
    // Viewport points (from the bottom-left): where the ring waits before a finger takes it.
    pf::Object* ringObject = c.object("ring", stickObject, {0.15f, 0.3f, 0});
    auto* ring = c.add<pf::ScreenPicture>(ringObject);
    ring->texture = c.asset<pf::Texture2D>("joystick_ring");
    ring->pixelInset = {-kRingPixels, -kRingPixels, 2 * kRingPixels, 2 * kRingPixels};
    ring->color = {1, 1, 1, 0.5f};
    pf::Object* thumbObject = c.object("thumb", stickObject, {0.15f, 0.3f, 0});
    auto* thumb = c.add<pf::ScreenPicture>(thumbObject);
    thumb->texture = c.asset<pf::Texture2D>("joystick_thumb");
    thumb->pixelInset = {-kThumbPixels, -kThumbPixels, 2 * kThumbPixels, 2 * kThumbPixels};
    thumb->color = {1, 1, 1, 0.8f};
    in->TestJoystickCircle = stickObject;

    // The look stick: small, low on the right half, clear of the circle joystick and the action buttons.
    pf::Object* lookObject = c.object("movementJoystick2", root, {0.62f, 0.86f, 0}, {}, {0.3f, 0.3f, 1});
    auto* look = c.add<city::in_joystick>(lookObject);
    look->tex_joystick = c.asset<pf::Texture2D>("joystick_thumb");
    look->tex_joystick_back = c.asset<pf::Texture2D>("joystick_ring");
    look->radius_max = 1.5f;
    look->size_diff = 0.6f;
    look->normalColor = {1, 1, 1, 0.5f};
    look->pressedColor = {1, 1, 1, 0.9f};
    in->movementJoystick2 = look;

    // ---- the followers list (filled by the controller) ----
    pf::Object* bandObject = c.object("inv_band", root, {0.02f, 0.32f, 0}, {}, {0.3f, 0.12f, 1});
    auto* band = c.add<city::gui_inventory>(bandObject);
    band->slot_size = 0.05f;
    band->scale = {1, 1};
    band->select = false;
    band->gui_style_text = b.hudTextCentre;

    // ---- shops, showroom and garage: hidden until their owners show them ----
    pf::Object* weaponShop = b.panel("weapon_shop", root, false);
    in->weapon_shop = weaponShop;
    in->weaponBuyButton = b.button("weaponBuyButton", weaponShop, 0.5f, 0.8f, 0.11f, "button_round", "BUY");
    city::gui_label* shopPrice =
        b.label("label_price", weaponShop, 0.3f, 0.64f, 0.4f, 0.06f, b.hudTextCentre, "");

    pf::Object* carShop = b.panel("car_shop", root, false);
    in->car_shop = carShop;
    in->carPreviousButton = b.button("carPreviousButton", carShop, 0.08f, 0.5f, 0.1f, "button_square", "<");
    in->carNextButton = b.button("carNextButton", carShop, 0.92f, 0.5f, 0.1f, "button_square", ">");
    in->carBuyButton = b.button("carBuyButton", carShop, 0.5f, 0.85f, 0.11f, "button_round", "BUY");
    in->label_price = b.label("label_price", carShop, 0.3f, 0.7f, 0.4f, 0.06f, b.hudTextCentre, "");

    pf::Object* garage = b.panel("player_garage", root, false);
    in->player_garage = garage;
    in->garageCarPreviousButton =
        b.button("garageCarPreviousButton", garage, 0.08f, 0.5f, 0.1f, "button_square", "<");
    in->garageCarNextButton =
        b.button("garageCarNextButton", garage, 0.92f, 0.5f, 0.1f, "button_square", ">");

    // Buttons the factories, the houses and the pay zones show while the player stands at them.
    city::Button* factoryBuy = b.button("factoryBuyButton", root, 0.5f, 0.8f, 0.11f, "button_round", "BUY");
    factoryBuy->object().setActive(false);
    in->factoryBuyButton = factoryBuy;
    city::Button* houseBuy = b.button("houseBuyButton", root, 0.5f, 0.8f, 0.11f, "button_round", "BUY");
    houseBuy->object().setActive(false);
    in->houseBuyButton = houseBuy;
    city::Button* heal = b.button("buyHealButton", root, 0.5f, 0.8f, 0.11f, "button_round", "$");
    heal->object().setActive(false);
    in->buyHealButton = heal;
    // Texts of the factories and houses.
    city::gui_label* places[5];
    for (int i = 0; i < 5; ++i) {
        const float y = 0.3f + 0.06f * static_cast<float>(i);
        places[i] = b.label("label_" + std::to_string(i), root, 0.6f, y, 0.38f, 0.05f, b.hudText, "");
        places[i]->object().setActive(false);
    }
    in->label_0 = places[0];
    in->label_1 = places[1];
    in->label_2 = places[2];
    in->label_3 = places[3];
    in->label_4 = places[4];

    in->Missions = b.panel("Missions", root, false);
    in->ButtonDonat = b.panel("ButtonDonat", root, false);
    in->MoreGamesCanvas = b.panel("MoreGamesCanvas", root, false);  // the hub shows it at its start

    // ---- the pause menu and the option screens (captions by language: 0 Russian, 1 English) ----
    in->button_menu_name =
        captions({"Продолжить", "Настройки", "Меню", "Оценить"}, {"Resume", "Options", "Menu", "Rate"});
    in->opt_button_name = captions({"Графика", "Игра", "Язык", "Звук", "Назад"},
                                   {"Graphics", "Game", "Language", "Audio", "Back"});
    in->opt_video_name = captions({"Минимум", "Низко", "Средне", "Хорошо", "Высоко", "Максимум", "Назад"},
                                  {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic", "Back"});
    in->opt_game_name = captions({"Повреждения машин", "Назад", "Сложное управление", "Правый джойстик",
                                  "Машины", "Люди", "Трафик", "Дальность", "Чувствительность", "Игра"},
                                 {"Car damage", "Back", "Advanced control", "Right joystick", "Cars",
                                  "People", "Traffic", "View distance", "Touch speed", "Game"});
    in->lan_button_name = captions({"Русский", "English", "Назад"}, {"Русский", "English", "Back"});
    in->opt_audio_name = captions({"Назад", "Звуки", "Музыка"}, {"Back", "Sounds", "Music"});
    const auto english = [](const std::vector<city::ClassMenuLanguage>& t) { return t[1].language; };

    pf::Object* menu = b.panel("menu", root, false);
    in->menu = menu;
    const auto menuButtons = b.column("menuButton_", menu, english(in->button_menu_name), 0.3f, 0.13f);
    in->resumeButton = menuButtons[0];
    in->optionButton = menuButtons[1];
    in->menuButton = menuButtons[2];
    in->rateButton = menuButtons[3];
    city::gui_button2* sound = b.menuButton("soundButton", menu, 0.92f, 0.12f, 0.08f, 0.13f, "");
    sound->texture = c.asset<pf::Texture2D>("button_square");
    for (const char* state : {"music_on", "music_off"}) {
        city::gui_label* icon = b.label(state, &sound->object(), 0.92f, 0.12f, 0.06f, 0.1f, nullptr, "",
                                        std::string(state) == "music_on" ? "sound_on" : "sound_off");
        icon->center = true;
        icon->Shadow = false;
        icon->object().setActive(std::string(state) == "music_on");
    }
    in->soundButton = sound;

    pf::Object* options = b.panel("Options", root, false);
    in->Options = options;
    in->button_opt = b.column("button_opt_", options, english(in->opt_button_name), 0.22f, 0.13f);
    pf::Object* graphics = b.panel("graphics_options", root, false);
    in->graphics_options = graphics;
    in->button_graphics_opt =
        b.column("button_graphics_opt_", graphics, english(in->opt_video_name), 0.13f, 0.11f);
    pf::Object* game = b.panel("game_options", root, false);
    in->game_options = game;
    // Car damage, back, advanced control, right joystick; the rest label the sliders.
    const std::vector<std::string>& gameNames = in->opt_game_name[1].language;
    in->button_game_opt =
        b.column("button_game_opt_", game, std::vector<std::string>(gameNames.begin(), gameNames.begin() + 4),
                 0.3f, 0.13f);
    pf::Object* language = b.panel("OptionLanguage", root, false);
    in->OptionLanguage = language;
    in->button_lan = b.column("button_lan_", language, english(in->lan_button_name), 0.35f, 0.13f);
    pf::Object* audio = b.panel("audio_options", root, false);
    in->audio_options = audio;
    in->button_audio_opt =
        b.column("button_audio_opt_", audio, {english(in->opt_audio_name)[0]}, 0.8f, 0.13f);
    city::gui_button2* save = b.menuButton("houseSaveButton", root, 0.5f, 0.85f, 0.24f, 0.1f, "Save");
    save->object().setActive(false);  // the houses show it
    in->houseSaveButton = save;
    in->gui_style_0 = textStyle(pf::TextAnchor::MiddleLeft);
    in->gui_style_0.fontSize = 18;
    in->style = c.asset<pf::GuiSkin>("slider");

    // Full-screen patches over everything (lower depth draws on top).
    // The death tint stays on screen when the touch HUD is hidden at the player's death.
    hud.deathScreen = c.object("DeathScreen");
    city::gui_label* death = b.label("label_death", hud.deathScreen, 0, 0, 1, 1, nullptr, "", "death_tint");
    death->alpha = 0;
    death->depth = -10;
    death->Shadow = false;
    // Opaque black, the picture the scene fades in from. It stays hidden until the controller's fade-in
    // runs, which would otherwise leave the screen black.
    city::gui_label* patch = b.label("black_patch", root, 0, 0, 1, 1, nullptr, "", "black");
    patch->alpha = 1;
    patch->depth = -20;
    patch->Shadow = false;
    patch->object().setActive(false);

    hud.moreGames = c.object("MoreGames", root);

    // Always on screen in play.
    in->DisablePauseBtn = {stickObject, lookObject, gui, bandObject};

    // ---- the player controller's side of the HUD ----
    ctl.label_money = money;
    ctl.label_health = health;
    ctl.label_armor = armor;
    ctl.label_weapon_name = weaponName;
    ctl.label_bullets = bullets;
    ctl.label_weapon_image = weaponImage;
    ctl.label_stars = stars;
    ctl.label_cross = cross;
    ctl.label_death = death;
    ctl.black_patch = patch;
    ctl.label_price = shopPrice;
    ctl.but_aim = aim;
    ctl.but_parachute = chute;
    ctl.inv_band = band;
    for (int kind = 0; kind < 4; ++kind)
        ctl.cross_texture.push_back(c.asset<pf::Texture2D>("cross_" + std::to_string(kind)));
    ctl.tex_hit = c.asset<pf::Texture2D>("hit_flash");
    // The enemy's bar: the empty bar behind, the full one as the fill.
    ctl.tex_healthbar1 = c.asset<pf::Texture2D>("healthbar2");
    ctl.tex_healthbar2 = c.asset<pf::Texture2D>("healthbar1");
    for (int n = 0; n <= 6; ++n)
        ctl.tex_wanted_stars.push_back(c.asset<pf::Texture2D>("stars_" + std::to_string(n)));
    ctl.gstyle_help = textStyle(pf::TextAnchor::UpperLeft);
    ctl.gstyle_help.wordWrap = true;
    ctl.gstyle_help.fontSize = 16;
    ctl.gstyle_help.backgroundColor = {0, 0, 0, 0.5f};
    ctl.gstyle_help.padding = {8, 8, 6, 6};
    city::ClassHelp hint;
    // Short: the column is narrow and the car button sits below it.
    hint.text = "Left half: walk. Middle: look.";
    hint.gstyle = ctl.gstyle_help;
    ctl.help = {hint};
    return hud;
}

}  // namespace citygen

// Sections: the fade-in at scene start; the HUD labels and the police-helicopter request; the death label;
// the money lines; the GUI pass (crosshair, hint lines, hit flash, help box, the target's health bar); the
// hit flash; the player's death and the reload; the help operations.
#include <cmath>
#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/math/scalar.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/scene/scene_manager.h"
#include "player/InputManager.h"
#include "player/gui_label.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr float kHelicopterScore = 500;  // wanted score above which the police helicopter is called
constexpr double kHitFlash = 0.5;        // seconds
// Slows the game during the death scene; the respawn delay of 2 game seconds then lasts about 2 /
// 0.3 = 6.7 real seconds.
constexpr float kDeathTimeScale = 0.3f;
constexpr double kReSpawnDelay = 2;       // seconds of game time
// From 0 to full alpha takes about 200 frames, whatever the frame time.
constexpr float kDeathFadeStep = 0.005f;  // alpha per frame
constexpr float kMoneyLineTime = 3;       // seconds
constexpr float kHelpBoxTime = 10;        // seconds
constexpr int kDeathRigTurn = 10;
// The line shown when the help box has nothing to say (the word for "empty").
constexpr const char* kHelpEmpty = "Пусто";

// Accepts null and calls setEnabled only when the state really changes, as the HUD calls it every
// frame.
void setShown(gui_label* l, bool shown) {
    if (l && l->enabled() != shown) l->setEnabled(shown);
}

}  // namespace

// Rounds down (2 of 3 gives 66) and does not clamp, so a value above max gives more than 100. The
// product is taken in long long because value * 100 could overflow an int; a max of 0 or less
// gives 0.
int sc_player::HudPercent(int value, int max) {
    if (max <= 0) return 0;
    return static_cast<int>(static_cast<long long>(value) * 100 / max);
}

// Runs in two stages: first timerPlus counts up past limitTimer, then the black patch fades over
// TimeSpeed seconds. level_started ends the work for good.
void sc_player::fadeIn() {
    const float dt = world().time().deltaTime;
    if (timerPlus <= limitTimer) {
        timerPlus += dt;
        return;
    }
    if (level_started) return;
    gui_label* patch = black_patch.get();
    // With nothing to fade, the level counts as started at once.
    if (!patch) {
        level_started = true;
        return;
    }
    if (patch->alpha != 0) {
        timer += dt;
        // With TimeSpeed 2 and timer 0.5 the alpha is 0.75. A TimeSpeed of 0 or less skips the
        // division and clears the patch in one step; the patch itself is disabled on the call
        // after alpha reaches 0.
        patch->alpha = pf::lerp(1.f, 0.f, TimeSpeed > 0 ? timer / TimeSpeed : 1.f);
        return;
    }
    patch->setEnabled(false);
    level_started = true;
}

void sc_player::hudLabels() {
    sc_man& man = *man_script;
    if (gui_label* l = label_money.get()) l->text = std::to_string(money);
    if (gui_label* l = label_health.get()) l->text = std::to_string(HudPercent(man.health, man.max_health));
    if (man.armor > 0)
        if (gui_label* l = label_armor.get()) l->text = std::to_string(HudPercent(man.armor, man.max_armor));
    if (man.armor > 0) setShown(label_armor.get(), true);
    if (man.armor < 1) setShown(label_armor.get(), false);
    if (man.health > 0) setShown(label_health.get(), true);
    if (man.health < 1) setShown(label_health.get(), false);

    sc_weapon& weapons = *weapon_script;
    // An empty weapon list gives a null slot, and the weapon labels below then keep their last
    // contents.
    const ClassWeapon* slot =
        weapons.weapon.empty() ? nullptr : at(weapons.weapon, weapons.weapon_index, "weapon slots");
    // The small crosshair gives way while aiming with a slot whose cross is not 0, because onGUI
    // draws a full-height picture for that case.
    setShown(label_cross.get(), man.doing != doing_state::kSitVehicle && slot && (slot->cross == 0 || !aim));
    if (slot) {
        // Slot 0 shows no ammunition count, just as footControl treats it as unarmed.
        if (gui_label* l = label_bullets.get())
            l->text = weapons.weapon_index >= 1
                          ? std::to_string(slot->bullets) + " / " + std::to_string(slot->clips)
                          : std::string();
        if (gui_label* l = label_weapon_name.get()) l->text = slot->_name;
        if (gui_label* l = label_weapon_image.get()) l->texture = slot->image;
    }

    if (gui_label* stars = label_stars.get()) {
        if (man.danger) {
            setShown(stars, true);
            // One picture for each 100 points of wanted score: a score of 200 picks index 2.
            const int n = static_cast<int>(std::ceil(man.wanted_score / 100));
            // A missing star picture draws nothing.
            const pf::AssetRef<pf::Texture2D>* picture =
                at(tex_wanted_stars, n, "sc_player.tex_wanted_stars");
            stars->texture = picture ? *picture : pf::AssetRef<pf::Texture2D>{};
        } else {
            setShown(stars, false);
        }
    }

    // Checked apart from man.danger and repeated each frame while the score is above the limit;
    // exactly 500 does not call it.
    if (man.wanted_score > kHelicopterScore) {
        sc_game* hub = game_sc.get();
        if (hub && !hub->helecopter_active.empty())
            hub->helecopter_active[0] = true;
        else
            pf::logGuardOnce("sc_player: no helicopter slot on the hub; the police helicopter is not called");
    }
}

void sc_player::deathLabel() {
    gui_label* l = label_death.get();
    // A time scale other than 1 marks the death scene here: PlayerDeath slows time, which starts
    // this fade, and ReSpawn sets it back to 1, which stops it.
    if (l && l->alpha < 1 && world().time().timeScale != 1) l->alpha += kDeathFadeStep;
}

void sc_player::moneyLines() {
    InputManager& in = *input_man_sc;
    if (gui_label* l = in.money.get()) l->text = std::to_string(money) + " $";
    // A change of 0 means there is no line to show; the timeout below returns to this state.
    if (add_money == 0) return;
    add_money_timer += world().time().deltaTime;
    if (gui_label* l = in.money_add.get()) {
        if (l->gui_style) {
            if (add_money > 0) l->gui_style->normal.textColor = pf::Color::green();
            if (add_money < 0) l->gui_style->normal.textColor = pf::Color::red();
        }
        // to_string already writes the minus sign, so only gains need a sign added: 250 becomes
        // "+250 $" and -40 becomes "-40 $".
        std::string line = std::to_string(add_money);
        if (add_money > 0) line.insert(line.begin(), '+');
        l->text = line + " $";
        if (!l->enabled()) l->setEnabled(true);
    }
    if (add_money_timer > kMoneyLineTime) {
        add_money_timer = 0;
        add_money = 0;
        if (gui_label* l = in.money_add.get()) l->setEnabled(false);
    }
}

// Draws nothing for a dead man or during a pause. The help box's clock is advanced in here, so it
// stands still at those times too.
void sc_player::onGUI() {
    sc_man* man = man_script.get();
    if (!man || man->death) return;
    if (InputManager* in = input_man_sc.get(); in && in->pause) return;
    pf::Gui& g = pf::Gui::of(*this);
    const int W = pf::Screen::width(world()), H = pf::Screen::height(world());
    const float w = static_cast<float>(W), h = static_cast<float>(H);

    sc_weapon* weapons = weapon_script.get();
    const ClassWeapon* slot = weapons && !weapons->weapon.empty()
                                  ? at(weapons->weapon, weapons->weapon_index, "weapon slots")
                                  : nullptr;
    // The picture is a square as high as the screen and centred across it: at 1920 x 1080 it
    // starts at x = 960 - 540 = 420 and is 1080 wide.
    if (man->doing != doing_state::kSitVehicle && aim && slot && slot->cross != 0)
        if (const auto* cross = at(cross_texture, slot->cross, "sc_player.cross_texture"); cross && *cross)
            g.drawTexture({static_cast<float>(W / 2 - H / 2), 0, h, h}, cross->ptr);

    // Each line sits 20 pixels below the one before, so entry 2 is drawn at y = 140.
    for (size_t i = 0; i < help.size(); ++i)
        DrawText(w - 150, 100 + 20 * static_cast<float>(i), help[i].text, help[i].gstyle);

    if (hit && tex_hit) g.drawTexture({0, 0, w, h}, tex_hit.ptr);

    if (help_active) {
        g.box({100, 100, 450, 600});
        g.setColor(pf::Color::black());
        // The black copy goes first as a shadow; the white one, 2 pixels off, must be drawn over
        // it.
        g.label({110, 110, 380, 380}, help_text2, gstyle_help);
        g.setColor(pf::Color::white());
        g.label({112, 112, 380, 380}, help_text2, gstyle_help);
        help_timer += world().time().deltaTime;
        if (help_timer > kHelpBoxTime) {
            help_timer = 0;
            help_active = false;
        }
    }

    // The bar shows only while the firing pose lasts, which footControl ends through the fire
    // flag.
    if (enemy && fire) targetBar(W, H);
}

void sc_player::targetBar(int W, int H) {
    const sc_man* target = enemy->getComponent<sc_man>();
    pf::Camera* cam = camera_transform ? camera_transform->getComponent<pf::Camera>() : nullptr;
    if (!target || !cam) return;
    // A target without a health scale has no bar to fill.
    if (target->max_health <= 0) return;
    // The bar hangs 2.2 units above the target's position; a point with z of 0 or less is not in
    // front of the camera and is skipped.
    const pf::Vec3 s = cam->worldToScreenPoint(enemy->transform().position() + pf::Vec3{0, 2.2f, 0});
    if (s.z <= 0) return;
    // Size follows the screen: 1920 x 1080 gives 3000 / 30 = 100 wide and 20 high.
    const int w = (W + H) / 30, h = w / 5;
    const float x = s.x - static_cast<float>(w) / 2;
    // Screen points count y from the bottom and the GUI from the top, hence the flip. At height
    // 1080 with s.y = 700 and h = 20, y is 360, so the bar's lower edge rests on the point.
    const float y = static_cast<float>(H) - s.y - static_cast<float>(h);
    pf::Gui& g = pf::Gui::of(*this);
    g.setColor(pf::Color::white());
    if (tex_healthbar1)
        g.drawTexture({x, y, static_cast<float>(w), static_cast<float>(h)}, tex_healthbar1.ptr);
    // With max_health 90 the bar is red below 30, yellow from there to below 60, and green from 60
    // up.
    pf::Color fill = pf::Color::green();
    if (target->health < target->max_health / 3)
        fill = pf::Color::red();
    else if (static_cast<float>(target->health) < static_cast<float>(target->max_health) / 1.5f)
        fill = pf::Color::yellow();
    g.setColor(fill);
    // Health 45 of 90 fills 50 of 100 pixels.
    const float filled =
        static_cast<float>(w) * static_cast<float>(target->health) / static_cast<float>(target->max_health);
    if (tex_healthbar2) g.drawTexture({x, y, filled, static_cast<float>(h)}, tex_healthbar2.ptr);
    // The colour tints whatever is drawn next, so it is put back to white.
    g.setColor(pf::Color::white());
}

// Draws a black shadow, then the white text 3 pixels right and down over it, and leaves the GUI
// colour white.
void sc_player::DrawText(float x, float y, const std::string& text, const pf::GuiStyle& style) {
    pf::Gui& g = pf::Gui::of(*this);
    g.setColor(pf::Color::black());
    g.label({x, y, 100, 100}, text, style);
    g.setColor(pf::Color::white());
    g.label({x + 3, y + 3, 100, 100}, text, style);
}

void sc_player::Hit() {
    hit = true;
    // The method is given by name, so renaming HitFalse means changing this string as well.
    invoke("HitFalse", kHitFlash);
}

void sc_player::HitFalse() {
    hit = false;
}

// Shows the death label, hides the touch controls and cuts the rig loose from the player, then
// slows time and schedules the reload.
void sc_player::PlayerDeath() {
    if (gui_label* l = label_death.get()) {
        l->object().setActive(true);
        l->setEnabled(true);
    }
    if (pf::Object* hud = mobile_input.get()) hud->setActive(false);
    if (sc_camera* rig = script_cam.get()) {
        rig->rotation_speed = kDeathRigTurn;
        rig->target = nullptr;
    }
    world().time().timeScale = kDeathTimeScale;
    invoke("ReSpawn", kReSpawnDelay);
}

void sc_player::ReSpawn() {
    // Done before the scene manager check, so the game does not stay slowed when the reload cannot
    // happen.
    world().time().timeScale = 1;
    auto* scenes = pf::SceneManager::of(world());
    if (!scenes) {
        pf::logGuardOnce("sc_player: no scene manager; the game is not reloaded");
        return;
    }
    scenes->loadScene("Loading");
}

// Restarting the timer gives a new text its full time even when the box is already open.
void sc_player::HelpActive(std::string text) {
    help_text2 = std::move(text);
    help_active = true;
    help_timer = 0;
}

// Also replaces the text, unlike the timeout in onGUI, which only closes the box.
void sc_player::HelpActiveFalse() {
    help_active = false;
    help_timer = 0;
    help_text2 = kHelpEmpty;
}

// Drops the oldest line; the rest move up one row because onGUI places them by index. An empty
// list is left alone.
void sc_player::HelpFalse() {
    if (!help.empty()) help.erase(help.begin());
}

void sc_player::AddHelp() {}

}  // namespace city

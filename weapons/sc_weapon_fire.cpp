// The fight of a weapon set. Sections: the per-frame step (crosshair lookup, trigger and shot timer,
// automatic reload, crosshair, spread recovery, grenade throw); the shot; the muzzle flash; reloading; the
// grenade throw's start.
#include <string>

#include "characters/sc_bot.h"
#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/anim/animator.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "player/sc_player.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr float kFightSoundVolume = 0.5f;
constexpr double kMuzzleFlashTime = 0.05;  // seconds
constexpr double kReloadTime = 3.5;        // seconds
constexpr float kSpreadToDegrees = 0.1f;   // a spread unit turns a projectile this many degrees
constexpr int kGrenadeLayer = 4;
constexpr float kGrenadeRelease = 0.4f;  // normalised time of the throw state at which the grenade leaves
constexpr float kGrenadeEnd = 0.8f;
constexpr pf::Vec3 kGrenadeHand{-0.5f, 1.8f, 1};  // owner-local metres: left, up, forward
constexpr pf::Vec3 kGrenadePush{0, 1, 2};         // owner-local direction
constexpr float kGrenadeForce = 500;
constexpr int kBusy = 1;  // a `can_doing` above this is seated, jumping or busy

pf::Object* childObject(pf::Object* parent, std::string_view name) {
    pf::Transform* t = parent ? parent->transform().find(name) : nullptr;
    return t ? &t->object() : nullptr;
}

// Skips the call when the state already fits, since crosshairStep asks in each frame.
void show(pf::Object* o, bool shown) {
    if (o && o->activeSelf() != shown) o->setActive(shown);
}

}  // namespace

// The order matters: triggerStep may change the slot, so the crosshair follows it in the same
// frame, and spread recovery comes after the shot that raised it. A started grenade throw runs on
// even when can_doing blocks the trigger.
void sc_weapon::update() {
    sc_man* man = owner();
    if (man && man->player && !cross_button && man->player_sc) {
        pf::Object* gui = childObject(man->player_sc->mobile_input.get(), "GUI");
        cross_button = childObject(gui, "cross");
    }
    if (auto* scenes = pf::SceneManager::of(world()); scenes && scenes->activeSceneName() == "MainMenu")
        return;

    // While the owner is busy the whole trigger step rests, including the shot timer and the
    // automatic reload.
    if (!weapon.empty() && man && man->can_doing <= kBusy) {
        if (ClassWeapon* slot = at(weapon, weapon_index, "weapon slots")) triggerStep(*slot);
    }
    if (man) crosshairStep(*man);

    // A fixed amount per frame, held at the minimum: with min_return 1, a spread of 1.2 less 0.5
    // becomes 1, not 0.7.
    if (now_return > min_return) {
        now_return -= recovery_return;
        if (now_return < min_return) now_return = min_return;
    }
    if (grenade) grenadeStep();
}

// Runs one cycle per trigger: the shot, then the wait of fire_rate. The shot's own frame counts,
// so with 0.04 s frames and a rate of 0.1 the cycle ends in the third frame.
void sc_weapon::triggerStep(ClassWeapon& slot) {
    if (fire) {
        if (!shoot && slot.bullets > 0) {
            // Set before the call: if Shoot() refuses for a missing part, the cycle still runs out
            // instead of retrying in each frame.
            shoot = true;
            Shoot();
        }
        // An empty magazine leaves the request pending; the reload below (or the driver) ends it.
        if (shoot) {
            fire_timer += world().time().deltaTime;
            // Also true at a rate of 0: one shot per frame, never a loop.
            if (fire_timer >= slot.fire_rate) {
                fire = false;
                shoot = false;
                fire_timer = 0;
                // A bot with neither rounds nor clips falls back to slot 1. This can change
                // weapon_index, which is why the slot is read again below.
                if (getComponent<sc_bot>() && weapon_index != 1 && slot.clips <= 0 && slot.bullets <= 0 &&
                    weapon.size() > 1)
                    WeaponSelect(1);
            }
        }
    }
    ClassWeapon* current = at(weapon, weapon_index, "weapon slots");
    // Needs no trigger, so the reload starts in the same frame as the last round leaves. Testing
    // `reload` keeps it from starting anew during the wait.
    if (current && current->clips > 0 && !reload && current->bullets <= 0) Reload();
}

void sc_weapon::crosshairStep(sc_man& man) {
    if (!man.player || !cross_button) return;
    show(cross_button.get(), weapon_index != 0);
}

// Follows the animator's throw state and waits until that state has begun. The grenade leaves past
// 0.4 and the throw ends past 0.8; a slow frame that jumps from 0.3 to 0.85 does both in one call.
void sc_weapon::grenadeStep() {
    pf::Animator* anim = ownAnimator();
    if (!anim) {
        pf::logGuardOnce("sc_weapon: a grenade throw without an animator ends at once");
        grenade = false;
        return;
    }
    const pf::AnimatorStateInfo state = anim->currentState(kGrenadeLayer);
    if (state.name != "Grenade") return;
    if (state.normalizedTime > kGrenadeRelease && !grenade_create) {
        // Marked before the template is checked, so the release is attempted once per throw.
        grenade_create = true;
        const pf::TemplateRef* entry =
            game_script ? at(game_script->grenade, grenade_num, "grenade templates") : nullptr;
        if (!game_script) pf::logGuardOnce("sc_weapon: no hub (sc_game) to take a grenade from");
        if (entry && *entry) {
            pf::InstantiateArgs args;
            args.position = transform().transformPoint(kGrenadeHand);
            args.rotation = transform().rotation();
            pf::Object* thrown = pf::instantiate(world(), *entry->get(), args);
            pf::Rigidbody* body = thrown ? thrown->getComponent<pf::Rigidbody>() : nullptr;
            if (body) body->addForce(transform().transformDirection(kGrenadePush) * kGrenadeForce);
        } else if (entry) {
            pf::logGuardOnce("sc_weapon: an empty grenade template; nothing thrown");
        }
    }
    if (state.normalizedTime > kGrenadeEnd) {
        anim->setBool("grenade", false);
        grenade = false;
    }
}

// Expects a caller that has checked the rounds, as triggerStep does. Missing parts are tested
// before flash, sound and count, so a refused shot costs nothing.
void sc_weapon::Shoot() {
    ClassWeapon* slot = at(weapon, weapon_index, "weapon slots");
    if (!slot) return;
    if (!slot->bullet) {
        pf::logGuardOnce("sc_weapon: the current weapon has no projectile template (bullet); no shot");
        return;
    }
    if (!shoot_point) {
        pf::logGuardOnce("sc_weapon: the current weapon model has no child \"shoot_point\"; no shot");
        return;
    }
    FireEffectTrue();
    invoke("FireEffectFalse", kMuzzleFlashTime);
    if (slot->sound_shoot) playAtOwner(slot->sound_shoot, kFightSoundVolume);

    // A now_return of 2 with metkost 1.5 gives 3 units, up to 0.3 degrees either way per axis,
    // drawn afresh for each projectile.
    const float spread = now_return * metkost;
    const pf::Vec3 from = shoot_point->transform().position();
    pf::Random& random = world().random();
    for (int i = 0; i < slot->bullet_count; ++i) {
        const float a = random.range(-spread, spread);
        const float b = random.range(-spread, spread);
        pf::InstantiateArgs args;
        args.position = from;
        args.rotation = pf::Quat::lookRotation(target_pos - from);
        pf::Object* shot = pf::instantiate(world(), *slot->bullet.get(), args);
        if (!shot) continue;
        pf::Transform& t = shot->transform();
        t.setLocalEulerAngles(t.localEulerAngles() + pf::Vec3{a * kSpreadToDegrees, b * kSpreadToDegrees, 0});
        auto* flight = shot->getComponent<sc_bullet>();
        if (!flight) {
            pf::logGuardOnce("sc_weapon: a projectile template without sc_bullet");
            continue;
        }
        flight->root = &object();
        flight->power = slot->power;
        flight->_speed = slot->bullet_speed;
        flight->force = static_cast<float>(slot->force);
        flight->game_sc = game_script;
        if (target) flight->target = target;
    }
    // Raised after the projectiles leave, so this shot flew with the spread as it stood before.
    // The shot costs one round whatever bullet_count is.
    if (now_return < max_return) now_return += _return;
    --slot->bullets;
}

void sc_weapon::FireEffectTrue() {
    if (pf::Animator* anim = ownAnimator()) anim->setBool("shot", true);
    show(muzzle_flash.get(), true);
}

void sc_weapon::FireEffectFalse() {
    if (pf::Animator* anim = ownAnimator()) anim->setBool("shot", false);
    show(muzzle_flash.get(), false);
}

// Just starts the wait: rounds and clips change in ReloadAfter.
void sc_weapon::Reload() {
    const ClassWeapon* slot = at(weapon, weapon_index, "weapon slots");
    // Without a spare magazine a reload would store a negative count and give the weapon back with it.
    if (!slot || slot->clips <= 0) return;
    reload = true;
    playAtOwner(sound_reload, kFightSoundVolume);
    if (pf::Animator* anim = ownAnimator()) anim->setBool("reload", true);
    invoke("ReloadAfter", kReloadTime);
}

bool sc_weapon::ReloadAfter() {
    // A delayed call that finds no reload under way takes no clip.
    if (!reload) return false;
    if (ClassWeapon* slot = at(weapon, weapon_index, "weapon slots")) {
        // Rounds left in the magazine are lost: 7 of 30 with 3 clips becomes 30 with 2.
        // weapon_index still names the reloaded slot, as WeaponSelect refuses during a reload.
        slot->bullets = slot->max_bullets;
        --slot->clips;
        if (sc_man* man = owner(); man && man->player)
            world().prefs().setInt("weapon_" + std::to_string(slot->index), slot->clips);
    }
    // Done even without a slot, or `reload` would go on blocking selection. A pending trigger is
    // dropped, so the driver has to set `fire` again.
    reload = false;
    fire = false;
    shoot = false;
    fire_timer = 0;
    if (pf::Animator* anim = ownAnimator()) anim->setBool("reload", false);
    return false;
}

// Starts the throw, which grenadeStep carries out; a call during a throw or while the owner is
// busy is ignored. `_num` is checked on release, not here.
void sc_weapon::Grenade(int _num) {
    sc_man* man = owner();
    if (grenade || (man && man->can_doing > kBusy)) return;
    if (man && man->doing == doing_state::kFight) man->FightFalse();
    if (pf::Animator* anim = ownAnimator()) anim->setBool("grenade", true);
    grenade_create = false;
    grenade = true;
    grenade_num = _num;
}

}  // namespace city

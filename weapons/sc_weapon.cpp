// Sections: registration; the start step (the holder under the right hand); giving weapons and clips;
// selection; aiming hooks. The fight itself is in sc_weapon_fire.cpp.
#include "weapons/sc_weapon.h"

#include <string>
#include <string_view>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "core/sc_weapon_info.h"
#include "platform/audio/audio_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"

namespace city {

namespace {

constexpr float kWeaponSoundVolume = 0.2f;
constexpr float kPlayerAimYawOffset = 20;  // degrees: the player's body turns past the aim line

pf::Object* childObject(pf::Object* parent, std::string_view name) {
    pf::Transform* t = parent ? parent->transform().find(name) : nullptr;
    return t ? &t->object() : nullptr;
}

}  // namespace

// Shoot and Reload schedule FireEffectFalse and ReloadAfter by name as strings, so a rename must
// change those calls as well.
void sc_weapon::reflect(pf::TypeBuilder<sc_weapon>& t) {
    t.PF_FIELD(game_ob)
        .PF_FIELD(game_script)
        .PF_FIELD(weapon_info_script)
        .PF_FIELD(man_script)
        .PF_FIELD(animator)
        .PF_FIELD(weapon_ob)
        .PF_FIELD(weapon)
        .PF_FIELD(weapon_index)
        .PF_FIELD(weapon_current)
        .PF_FIELD(shoot_point)
        .PF_FIELD(muzzle_flash)
        .PF_FIELD(particle)
        .PF_FIELD(sound_wg)
        .PF_FIELD(sound_wo)
        .PF_FIELD(sound_reload)
        .PF_FIELD(_return)
        .PF_FIELD(max_return)
        .PF_FIELD(min_return)
        .PF_FIELD(recovery_return)
        .PF_FIELD(now_return)
        .PF_FIELD(metkost)
        .PF_FIELD(fire)
        .PF_FIELD(shoot)
        .PF_FIELD(reload)
        .PF_FIELD(grenade)
        .PF_FIELD(grenade_create)
        .PF_FIELD(fire_timer)
        .PF_FIELD(grenade_num)
        .PF_FIELD(target_pos)
        .PF_FIELD(target)
        .PF_FIELD(cross_button)
        .PF_FIELD(fire_rate)
        .PF_FIELD(wait_timer)
        .PF_OP(WeaponSaveIncClips)
        .PF_OP(WeaponSelect)
        .PF_OP(WeaponSelectType)
        .PF_OP(AddBulletsSelectWeapon)
        .PF_OP(WeaponSelectInvoke)
        .PF_OP(EndFire)
        .PF_OP(Shoot)
        .PF_OP(Reload)
        .PF_OP(ReloadAfter)
        .PF_OP(Grenade)
        .PF_OP(FireEffectTrue)
        .PF_OP(FireEffectFalse);
}

// In the main menu it leaves at once, without references or holder. Elsewhere the order counts:
// the hub and the own components come first, because the holder's template is taken from the hub
// and its parent is the hand bone of man_script.
void sc_weapon::start() {
    if (auto* scenes = pf::SceneManager::of(world()); scenes && scenes->activeSceneName() == "MainMenu")
        return;
    if (!game_ob) game_ob = world().find("Game");
    if (game_ob) {
        game_script = game_ob->getComponent<sc_game>();
        weapon_info_script = game_ob->getComponent<sc_weapon_info>();
    } else {
        pf::logGuardOnce("sc_weapon: no object \"Game\"");
    }
    man_script = getComponent<sc_man>();
    animator = getComponent<pf::Animator>();
    if (weapon_ob) return;
    if (!game_script || !game_script->weapon_ob) {
        pf::logGuardOnce("sc_weapon: no weapon holder template (sc_game.weapon_ob); weapons get no model");
        return;
    }
    if (!man_script || !man_script->hand_r) {
        pf::logGuardOnce("sc_weapon: the owner has no right-hand bone (sc_man.hand_r); no weapon holder");
        return;
    }
    pf::InstantiateArgs args;
    args.parent = &man_script->hand_r->transform();
    pf::Object* holder = pf::instantiate(world(), *game_script->weapon_ob.get(), args);
    if (!holder) return;
    // Zeroed after parenting, so the holder sits exactly on the hand bone, whatever pose the
    // template has.
    holder->transform().setLocalPosition({});
    holder->transform().setLocalRotation(pf::Quat::identity());
    weapon_ob = holder;
}

// Looked up on demand, so operations also find it before start() or in the main menu, where
// start() fetches nothing.
sc_man* sc_weapon::owner() {
    if (!man_script) man_script = getComponent<sc_man>();
    return man_script.get();
}

pf::Animator* sc_weapon::ownAnimator() {
    if (!animator) animator = getComponent<pf::Animator>();
    return animator.get();
}

void sc_weapon::playAtOwner(const pf::AudioClipRef& clip, float volume) {
    if (auto* audio = pf::AudioSystem::of(world()))
        audio->playClipAtPoint(clip, transform().position(), volume);
}

// Only the index counts; callers still pass the other three.
bool sc_weapon::WeaponGive(int index, bool, int, int) {
    // Repeats the lookup of start() for a call that comes earlier.
    if (!weapon_info_script) {
        pf::Object* game = game_ob ? game_ob.get() : world().find("Game");
        weapon_info_script = game ? game->getComponent<sc_weapon_info>() : nullptr;
    }
    // A weapon already owned gets max_clips more clips and nothing else: no sound, no model and no
    // second slot for the same table index.
    for (ClassWeapon& slot : weapon) {
        if (slot.index == index) {
            slot.clips += slot.max_clips;
            return false;
        }
    }
    if (!weapon_info_script) {
        pf::logGuardOnce("sc_weapon: no weapon table (sc_weapon_info on \"Game\"); nothing given");
        return false;
    }
    const ClassWeapon* entry = at(weapon_info_script->weapon, index, "weapon table");
    if (!entry) return false;

    playAtOwner(sound_wg, kWeaponSoundVolume);
    ClassWeapon slot;
    // Index 0 is unarmed and gets no model. For the others a missing model or holder is just
    // logged: the slot is still added, but selecting it leaves shoot_point null and Shoot() then
    // refuses to fire.
    if (index != 0) {
        pf::Object* point = childObject(weapon_ob.get(), "create_point");
        if (!entry->prefab) {
            pf::logGuardOnce("sc_weapon: a weapon-table entry without a model");
        } else if (!point) {
            pf::logGuardOnce(
                "sc_weapon: no weapon holder with a child \"create_point\"; the weapon has no model");
        } else {
            // The model takes its pose from create_point but hangs under the holder itself, beside
            // that point.
            pf::InstantiateArgs args;
            args.position = point->transform().position();
            args.rotation = point->transform().rotation();
            args.parent = &weapon_ob->transform();
            if (pf::Object* model = pf::instantiate(world(), *entry->prefab.get(), args))
                slot._transform = &model->transform();
        }
    }
    // The slot is a copy, so spending its rounds and clips leaves the table untouched.
    slot.index = index;
    slot.sound_shoot = entry->sound_shoot;
    slot.type = entry->type;
    slot.power = entry->power;
    slot.force = entry->force;
    slot.fire_rate = entry->fire_rate;
    slot.fire_wait = entry->fire_wait;
    slot.bot_rate = entry->bot_rate;
    slot._return = entry->_return;
    slot.max_return = entry->max_return;
    slot.min_return = entry->min_return;
    slot.recovery_return = entry->recovery_return;
    slot.bullet = entry->bullet;
    slot.cross = entry->cross;
    slot._camera = entry->_camera;
    slot.bullet_speed = entry->bullet_speed;
    slot.auto_target = entry->auto_target;
    slot.range = entry->range;
    slot.bullets = entry->bullets;
    slot.clips = entry->clips;
    slot.max_bullets = entry->max_bullets;
    slot.max_clips = entry->max_clips;
    slot.image = entry->image;
    slot._name = entry->_name;
    slot.target_type = entry->target_type;
    slot.bullet_count = entry->bullet_count;
    // Appending can move the slots, so pointers to them must not be held across this call. A
    // slot's position is not its table index: table weapon 7 given to a set of two slots lands at
    // position 2.
    weapon.push_back(std::move(slot));
    return false;
}

// Adds the table entry's clips to the stored count without touching the slots: a stored 3 plus 2
// gives 5. The key carries the table index, not the slot position, and is the one that
// AddBulletsSelectWeapon and ReloadAfter overwrite with the slot's own count.
void sc_weapon::WeaponSaveIncClips(int index) {
    if (!weapon_info_script) {
        pf::Object* game = game_ob ? game_ob.get() : world().find("Game");
        weapon_info_script = game ? game->getComponent<sc_weapon_info>() : nullptr;
    }
    if (!weapon_info_script) {
        pf::logGuardOnce("sc_weapon: no weapon table (sc_weapon_info on \"Game\"); no clips stored");
        return;
    }
    const ClassWeapon* entry = at(weapon_info_script->weapon, index, "weapon table");
    if (!entry) return;
    pf::Prefs& prefs = world().prefs();
    const std::string key = "weapon_" + std::to_string(index);
    prefs.setInt(key, prefs.getInt(key) + entry->clips);
}

// `index` is a slot position. A reload under way refuses the change, because ReloadAfter refills
// whichever slot is current when it runs.
bool sc_weapon::WeaponSelect(int index) {
    if (reload) return false;
    if (!at(weapon, index, "weapon slots")) return false;
    // The character switches the set off in some states; a selection brings it back.
    if (!enabled()) setEnabled(true);
    pf::Animator* anim = ownAnimator();
    playAtOwner(sound_wo, kWeaponSoundVolume);
    if (anim) anim->setInt("weapon", weapon[static_cast<size_t>(index)].type);
    for (size_t i = 0; i < weapon.size(); ++i) {
        ClassWeapon& slot = weapon[i];
        pf::Object* model = slot._transform ? &slot._transform->object() : nullptr;
        if (i == 0 && anim) anim->setFloat("aim_ver", 0.f);
        if (static_cast<int>(i) == index) {
            weapon_index = index;
            _return = slot._return;
            max_return = slot.max_return;
            min_return = slot.min_return;
            recovery_return = slot.recovery_return;
            // The new weapon starts at its smallest spread; growth from earlier shots is not
            // carried over.
            now_return = min_return;
            if (index != 0) {
                if (!model) pf::logGuardOnce("sc_weapon: an armed slot without a model");
                // These points belong to the selected model, so an armed selection looks them up
                // again; the shot and the flash work through them.
                shoot_point = childObject(model, "shoot_point");
                if (model) model->setActive(true);
                muzzle_flash = childObject(model, "muzzle_flash");
                particle = childObject(model, "particle");
                if (muzzle_flash) muzzle_flash->setActive(false);
            }
        } else if (i != 0 && model) {
            // Models of the other armed slots are hidden, so that one weapon shows in the hand.
            model->setActive(false);
        }
    }
    return false;
}

// Translates a table index into a slot position. WeaponGive adds no second slot for an index, so
// one match is expected; without a match the selection stays.
void sc_weapon::WeaponSelectType(int num) {
    for (size_t i = 0; i < weapon.size(); ++i)
        if (weapon[i].index == num) WeaponSelect(static_cast<int>(i));
}

// Credits the slot remembered in weapon_current. A 0 there means none, and slot 1, the first armed
// one, gets the clips; a set with just the unarmed slot gets nothing.
void sc_weapon::AddBulletsSelectWeapon(int count) {
    ClassWeapon* slot = nullptr;
    if (weapon_current != 0)
        slot = at(weapon, weapon_current, "weapon slots");
    else if (weapon.size() >= 2)
        slot = &weapon[1];
    if (!slot) return;
    slot->clips += count;
    // The player's reward clips survive a death before his next reload.
    if (sc_man* man = owner(); man && man->player)
        world().prefs().setInt("weapon_" + std::to_string(slot->index), slot->clips);
}

void sc_weapon::WeaponSelectInvoke() {
    WeaponSelect(1);
}

// Poses the owner for the shot but does not pull the trigger: the flags of the owner and the
// animator are set here, while this set's own `fire` is left to the driver. A yaw of 90 turns a
// player to 110.
void sc_weapon::RotateTo(float verticalAngle, float yaw) {
    if (sc_man* man = owner()) {
        man->fire = true;
        man->RotateTo(man->player ? yaw + kPlayerAimYawOffset : yaw);
    }
    if (pf::Animator* anim = ownAnimator()) {
        anim->setFloat("aim_ver", verticalAngle);
        anim->setBool("fire", true);
    }
}

// Undoes the two flags of RotateTo; a running trigger cycle and the aim angle stay as they are.
void sc_weapon::EndFire() {
    if (sc_man* man = owner()) man->fire = false;
    if (pf::Animator* anim = ownAnimator()) anim->setBool("fire", false);
}

}  // namespace city

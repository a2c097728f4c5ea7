/*
 * Spins a pickup's model and hands its content to the first player on foot who touches it. The
 * type selects both the gift and the sound, after which the pickup removes itself. Weapons go
 * through the taker's weapon set, and a separate check decides whether the new one also comes to
 * hand.
 */
#include "weapons/sc_object.h"

#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/runtime/world.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr float kSpinRate = 50;     // degrees per second
constexpr int kPickupArmor = 1000;  // armour points
constexpr float kSoundVolume = 1;

// Unarmed and the two minor pistols: picking one up never replaces a real weapon in hand.
bool minorWeapon(int index) {
    // These are weapon numbers as stored in ClassWeapon::index, not slot positions.
    return index == 0 || index == 40 || index == 41;
}

}  // namespace

void sc_object::reflect(pf::TypeBuilder<sc_object>& t) {
    t.PF_FIELD(type).PF_FIELD(object).PF_FIELD(sound).PF_FIELD(weapon_num);
}

void sc_object::update() {
    if (!object) return;
    pf::Transform& model = object->transform();
    pf::Vec3 e = model.localEulerAngles();
    // Scaled by frame time, so a full turn takes 360 / 50 = 7.2 s at any frame rate.
    e.y += kSpinRate * world().time().deltaTime;
    model.setLocalEulerAngles(e);
}

void sc_object::onTriggerEnter(pf::Collider& other) {
    pf::Object& taker = other.object();
    sc_man* man = taker.getComponent<sc_man>();
    if (!man || !man->player || man->doing == doing_state::kSitVehicle) return;
    switch (type) {
        case object_type::armor:
            man->GiveArmor(kPickupArmor);
            break;
        case object_type::health:
            man->health = man->max_health;
            break;
        case object_type::weapon:
            if (sc_weapon* weapons = taker.getComponent<sc_weapon>()) {
                weapons->WeaponGive(weapon_num);
                // Comes after the weapon is given, since it may select it. The save that follows
                // runs even when the weapon in hand is kept.
                TrySelectWeapon(other, weapon_num);
                weapons->WeaponSaveIncClips(weapon_num);
            } else {
                pf::logGuardOnce("sc_object: the player has no weapon set (sc_weapon); no weapon given");
            }
            break;
        case object_type::parachute:
            man->GiveParachute();
            break;
        default:
            // Only the gift is missing: the pickup is still removed below.
            pf::logGuardOnce("sc_object: unknown pickup type " + std::to_string(type) + "; nothing given");
            break;
    }
    // The list is indexed by type, so its entries must follow the order of the object_type values.
    if (const pf::AudioClipRef* clip = at(sound, type, "sc_object.sound"); clip && *clip)
        if (auto* audio = pf::AudioSystem::of(world()))
            audio->playClipAtPoint(*clip, transform().position(), kSoundVolume);
    // The field `object` hides the component's own object.
    world().destroy(&Component::object());
}

void sc_object::TrySelectWeapon(pf::Collider& _collision, int num) {
    sc_weapon* weapons = _collision.object().getComponent<sc_weapon>();
    if (!weapons) return;
    const ClassWeapon* current = at(weapons->weapon, weapons->weapon_index, "weapon slots");
    // With no valid current slot the player counts as unarmed, so any weapon may be selected.
    const int held = current ? current->index : 0;
    // Holding number 5, a picked-up 40 stays in the set unselected; holding 40, a picked-up 41 or
    // 5 is selected.
    if (!minorWeapon(held) && minorWeapon(num)) return;
    weapons->WeaponSelectType(num);
}

}  // namespace city

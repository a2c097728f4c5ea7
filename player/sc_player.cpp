// Sections: registration; start and LateStart; the frame; money and the pay-service zone; buying what
// the player looks at; followers; the aim assist (choice and steering); small operations.
#include "player/sc_player.h"

#include <algorithm>
#include <string>

#include "characters/sc_man.h"
#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "missions/sc_buy_object.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/quat.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/sc_camera.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr int kMaxFollowers = 5;
constexpr float kLookRange = 6;  // metres: shop items are bought within this distance of the camera
constexpr int kFullArmor = 1000;
constexpr int kFullHealth = 1000;
constexpr int kDeveloperCash = 2000;      // dollars per press of the developer key (right Control)
constexpr double kLateStartDelay = 0.01;  // seconds
constexpr double kAimFirstDelay = 5;      // seconds
constexpr double kAimPeriod = 0.1;        // seconds
constexpr float kAimWindowUnarmed = 30;   // degrees: vertical window with bare hands
constexpr float kAimWindowArmed = 5;      // degrees: vertical window armed, and the horizontal window
constexpr float kAimHeight = 1.5f;        // metres above a person's feet
constexpr float kAimSteer = 0.05f;        // per frame, not scaled by the frame time

// Angular offsets (each 0..180 degrees) between the look from `from` to `point` and `from`'s own angles.
pf::Vec3 aimOffset(pf::Transform& from, pf::Vec3 point) {
    // Since these are Euler angles, x of the result is the vertical offset and y the horizontal
    // one; the aim assist tests them against separate windows.
    const pf::Quat q = pf::Quat::lookRotation(point - from.position());
    return Functions::Angle180Abs(q.eulerAngles() - from.eulerAngles());
}

}  // namespace

void sc_player::reflect(pf::TypeBuilder<sc_player>& t) {
    t.PF_FIELD(input_man_sc)
        .PF_FIELD(mobile_input)
        .PF_FIELD(cross_texture)
        .PF_FIELD(tex_hit)
        .PF_FIELD(tex_healthbar1)
        .PF_FIELD(tex_healthbar2)
        .PF_FIELD(tex_wanted_stars)
        .PF_FIELD(gstyle_help)
        .PF_FIELD(weapon)
        .PF_FIELD(label_money)
        .PF_FIELD(label_health)
        .PF_FIELD(label_armor)
        .PF_FIELD(label_weapon_name)
        .PF_FIELD(label_bullets)
        .PF_FIELD(label_weapon_image)
        .PF_FIELD(label_stars)
        .PF_FIELD(label_cross)
        .PF_FIELD(label_death)
        .PF_FIELD(black_patch)
        .PF_FIELD(label_price)
        .PF_FIELD(but_aim)
        .PF_FIELD(but_parachute)
        .PF_FIELD(inv_band)
        .PF_FIELD(player)
        .PF_FIELD(help)
        .PF_FIELD(band)
        .PF_FIELD(money)
        .PF_FIELD(CostZone)
        .PF_FIELD(CorruptCop)
        .PF_FIELD(TimeSpeed)
        .PF_FIELD(limitTimer)
        .PF_FIELD(enemy)
        .PF_FIELD(_camera)
        .PF_FIELD(camera_children)
        .PF_FIELD(camera_transform)
        .PF_FIELD(game_sc)
        .PF_FIELD(script_cam)
        .PF_FIELD(man_script)
        .PF_FIELD(weapon_script)
        .PF_FIELD(fire)
        .PF_FIELD(hit)
        .PF_FIELD(help_active)
        .PF_FIELD(aim)
        .PF_FIELD(help_timer)
        .PF_FIELD(fire_timer)
        .PF_FIELD(add_money_timer)
        .PF_FIELD(add_money)
        .PF_FIELD(camera_int)
        .PF_FIELD(help_text2)
        .PF_FIELD(timer)
        .PF_FIELD(timerPlus)
        .PF_FIELD(level_started)
        .PF_FIELD(temp_direction)
        .PF_FIELD(boatNode)
        .PF_OP(LateStart)
        .PF_OP(TempTargetNull)
        .PF_OP(JumpDirection)
        .PF_OP(NextCamera)
        .PF_OP(CameraCharacter)
        .PF_OP(MoneyAdd)
        .PF_OP(EndFire)
        .PF_OP(Aim)
        .PF_OP(Hit)
        .PF_OP(HitFalse)
        .PF_OP(PlayerDeath)
        .PF_OP(ReSpawn)
        .PF_OP(HelpActive)
        .PF_OP(HelpActiveFalse)
        .PF_OP(HelpFalse)
        .PF_OP(AddHelp);
}

void sc_player::start() {
    timerPlus = 0;
    money = world().prefs().getInt("money2");

    if (pf::Object* hud = world().find("MobileInput")) {
        mobile_input = hud;
        input_man_sc = hud->getComponent<InputManager>();
    }
    game_sc = getComponent<sc_game>();
    if (player) {
        man_script = player->getComponent<sc_man>();
        weapon_script = player->getComponent<sc_weapon>();
    }
    if (pf::Object* rig = world().find("Camera")) {
        _camera = rig;
        pf::Transform* child = rig->transform().find("camera_child");
        camera_children = child ? &child->object() : nullptr;
        pf::Transform* cam = child ? child->find("Main Camera") : nullptr;
        camera_transform = cam ? &cam->object() : nullptr;
        script_cam = rig->getComponent<sc_camera>();
    }

    if (man_script) man_script->player = true;
    // The rig follows nothing until this is set, so without a player object it neither moves after
    // a target nor turns.
    if (script_cam) script_cam->target = player;

    invoke("LateStart", kLateStartDelay);
    // One call is enough, as Aim schedules its own next run.
    invoke("Aim", kAimFirstDelay);
    AddBand(nullptr, true);
}

void sc_player::LateStart() {
    if (!weapon_script) {
        pf::logOnce(pf::LogLevel::Warning, "sc_player:latestart",
                    "sc_player: no weapon set; nothing given back");
        return;
    }
    pf::Prefs& prefs = world().prefs();
    // Entry 0 is given whatever the store holds. The other entries come back only if they are
    // listed in weapon and have a stored clip count other than 0.
    weapon_script->WeaponGive(0);
    for (int n : weapon) {
        const int clips = prefs.getInt("weapon_" + std::to_string(n));
        if (clips == 0) continue;
        weapon_script->WeaponGive(n);
        ClassWeapon* slot = at(weapon_script->weapon, GetWeapon(n), "weapon slots");
        // GetWeapon answers 0 both for slot 0 and for an entry that is not held. Comparing the
        // slot's index keeps the stored clips from landing on the wrong weapon.
        if (slot && slot->index == n) slot->clips = clips;
    }
    if (man_script) {
        if (const int armor = prefs.getInt("armor2"); armor > 0) man_script->GiveArmor(armor);
        if (prefs.getInt("parachute2") == 1) man_script->GiveParachute();
    }
    weapon_script->WeaponSelect(0);
}

// The steps called from update use these references without testing them, so this check has to
// come first. game_sc is not among them, which is why its users test it themselves.
bool sc_player::ready() {
    const char* missing = !man_script      ? "the player's character (sc_man)"
                          : !weapon_script ? "the character's weapon set"
                          : !input_man_sc  ? "the input hub on \"MobileInput\""
                          : !script_cam    ? "the camera rig on \"Camera\""
                          : !camera_children || !camera_transform
                              ? "\"camera_child\" with \"Main Camera\" under \"Camera\""
                              : nullptr;
    if (!missing) return true;
    pf::logOnce(pf::LogLevel::Warning, "sc_player:missing",
                std::string("sc_player: missing ") + missing + "; the controls are off");
    return false;
}

// The pay zone, fade-in, bonus money and labels run even while the character is dead or disabled.
// Everything after that check needs a living character.
void sc_player::update() {
    if (!ready()) return;
    sc_man& man = *man_script;

    payZone();
    fadeIn();
    if (input_man_sc->money_bonus > 0) {
        MoneyAdd(input_man_sc->money_bonus);
        // Cleared right after the payment, or the same bonus would be paid again in the next
        // frame.
        input_man_sc->money_bonus = 0;
    }
    hudLabels();
    if (!man.enabled() || man.death) {
        deathLabel();
        return;
    }
    moneyLines();
    if (world().developerMode && world().input().getKeyDown(pf::Key::RightCtrl)) MoneyAdd(kDeveloperCash);

    if (man.doing != doing_state::kSitVehicle) {
        // A refused purchase leaves here, so the followers are not refreshed until the next frame.
        if (!footControl()) return;
    } else if (man.vehicle && man.vehicle->getComponent<sc_vehicle>()) {
        vehicleControl();
    }
    followersRefresh();
}

// The cash is stored before the sound is looked up, so a missing game manager or clip costs only
// the sound. Spending 300 of 1000 is MoneyAdd(-300): money becomes 700 and add_money -300.
void sc_player::MoneyAdd(int amount) {
    add_money = amount;
    money += amount;
    world().prefs().setInt("money2", money);
    // Falls back to a lookup on the same object, so a call made before start has filled game_sc
    // can still find the sound.
    sc_game* game = game_sc ? game_sc.get() : getComponent<sc_game>();
    if (!game) return;
    const pf::AudioClipRef* clip = at(game->sound_effect, 0, "sc_game.sound_effect");
    if (!clip || !*clip) return;
    if (auto* audio = pf::AudioSystem::of(world())) audio->playClipAtPoint(*clip, transform().position(), 1);
}

// Charges only when there is something to do: a healthy player, or one without a wanted score in a
// CorruptCop zone, pays nothing even if the flag stays set. The price must be covered in full.
void sc_player::payZone() {
    if (!input_man_sc->buyHeal || money < CostZone) return;
    sc_man& man = *man_script;
    if (man.health < man.max_health && !CorruptCop) {
        man.health = man.max_health;
        MoneyAdd(-CostZone);
    } else if (man.wanted_score > 0 && CorruptCop) {
        man.danger = false;
        man.wanted_score = 0;
        // Clearing the score alone would leave these people with the player as their enemy, so
        // each one that has him drops him.
        if (game_sc)
            for (const pf::Ref<pf::Object>& person : game_sc->man)
                if (sc_man* p = person ? person->getComponent<sc_man>() : nullptr; p && p->enemy == player)
                    p->enemy = nullptr;
        MoneyAdd(-CostZone);
    }
}

// Runs the shop for the item in front of the rendering camera; the reach is measured from the
// camera, not from the character. Looking away hides the price and the shop panel again.
bool sc_player::buyLookedAt() {
    pf::Transform& cam = camera_transform->transform();
    std::optional<pf::RaycastHit> hit;
    if (auto* physics = pf::PhysicsWorld::of(world()))
        hit = physics->raycast(cam.position(), cam.forward(), kLookRange);
    pf::Object* item_object = hit && hit->transform ? &hit->transform->object() : nullptr;
    sc_buy_object* item = item_object ? item_object->getComponent<sc_buy_object>() : nullptr;
    InputManager& in = *input_man_sc;

    if (!item) {
        if (label_price && label_price->enabled()) label_price->setEnabled(false);
        if (in.weapon_shop && in.weapon_shop->activeSelf()) in.weapon_shop->setActive(false);
        return true;
    }

    if (in.weapon_shop && !in.weapon_shop->activeSelf()) in.weapon_shop->setActive(true);
    if (label_price) {
        if (!label_price->enabled()) label_price->setEnabled(true);
        label_price->text = "(" + item->_name + ") " + std::to_string(item->price) + " $";
    }

    const bool key = world().developerMode && world().input().getKeyDown(pf::Key::B);
    // Too little money is not a refusal: the price stays on show and the frame goes on. Only full
    // armour or a parachute already carried returns false.
    if (!(key || in.weapon_buy) || money < item->price) return true;

    sc_man& man = *man_script;
    sc_weapon& weapons = *weapon_script;
    // Price and number are copied first because a free item is destroyed below, before the price
    // is used for the last time.
    const int price = item->price;
    const int num = item->num;
    if (item->armor) {
        // Refusing here, ahead of MoneyAdd, means no money is taken. Armour of 999 can still be
        // topped up; 1000 is refused.
        if (man.armor > kFullArmor - 1) return false;
        man.GiveArmor(kFullArmor);
    }
    if (item->health) man.AddHP(kFullHealth);
    if (item->parachute) {
        if (man.parachute) return false;
        man.GiveParachute();
    } else {
        weapons.WeaponGive(num);
        // A free item can be taken once and then leaves the world, while a priced one stays and
        // can be bought again.
        if (price == 0) world().destroy(item_object);
        // num is a number in the weapon table and slot a position in the character's set. Giving
        // and storing use the first, selecting uses the second.
        const int slot = GetWeapon(num);
        // The key matches the one LateStart reads, so the clips return at the next start if the
        // weapon's number is in the weapon list.
        if (const ClassWeapon* w = at(weapons.weapon, slot, "weapon slots"))
            world().prefs().setInt("weapon_" + std::to_string(num), w->clips);
        pf::logDebug("saved weapon " + std::to_string(num));
        weapons.WeaponSelect(slot);
    }
    // Also runs at price 0, which leaves the cash unchanged but still plays the money sound.
    MoneyAdd(-price);
    return true;
}

void sc_player::AddBand(pf::Ref<pf::Object> member, bool add) {
    if (add && static_cast<int>(band.size()) >= kMaxFollowers) return;
    // A reference that was never set differs from one whose object is gone. The second still has
    // to be found in the band and erased, so the test is on the raw reference, and the entry is
    // matched with same.
    if (!member.raw().isNull()) {
        if (add) {
            if (member) band.push_back(member);
        } else {
            if (sc_man* m = member ? member->getComponent<sc_man>() : nullptr) m->dellete = true;
            auto it = std::find_if(band.begin(), band.end(), [&](const auto& b) { return b.same(member); });
            if (it != band.end()) band.erase(it);
        }
    }
    if (!inv_band) return;
    if (band.empty()) {
        inv_band->setEnabled(false);
        return;
    }
    inv_band->setEnabled(true);
    // Pictures and percentages are rebuilt in band order, one entry per follower even when the
    // character is missing. followersRefresh depends on this when it writes price by the band's
    // index.
    inv_band->objects.clear();
    inv_band->price.clear();
    for (const pf::Ref<pf::Object>& follower : band) {
        const sc_man* m = follower ? follower->getComponent<sc_man>() : nullptr;
        inv_band->objects.push_back(m ? m->image : pf::AssetRef<pf::Texture2D>{});
        inv_band->price.push_back(m ? std::to_string(m->health_100) + "%" : std::string("%"));
    }
    // The list's width grows with its length: three followers give a scale of 3.
    inv_band->scale.x = static_cast<float>(band.size());
}

// Updates the health texts in place and removes followers that are dead or gone. After a removal
// the next follower moves into position i and is looked at in the following frame.
void sc_player::followersRefresh() {
    for (size_t i = 0; i < band.size(); ++i) {
        // Copied rather than referenced, because AddBand erases from the band while still using
        // the member it was given.
        const pf::Ref<pf::Object> follower = band[i];
        sc_man* m = follower ? follower->getComponent<sc_man>() : nullptr;
        if (!m) {
            AddBand(follower, false);
            continue;
        }
        if (inv_band && i < inv_band->price.size()) inv_band->price[i] = std::to_string(m->health_100) + "%";
        if (m->death) AddBand(follower, false);
    }
}

void sc_player::Aim() {
    // Scheduled before the checks, since an early return would otherwise end the cycle for good.
    invoke("Aim", kAimPeriod);
    if (!fire) return;
    enemy = nullptr;
    if (!game_sc || !camera_children || !weapon_script) return;
    // Bare hands accept a person up to 30 degrees above or below the view, a weapon only up to 5.
    const float window = weapon_script->weapon_index == 0 ? kAimWindowUnarmed : kAimWindowArmed;
    // Starts at the horizontal limit and shrinks with each match, so the person nearest to the
    // view's centre line wins. Of two people at 4 and 2 degrees the second is chosen, in either
    // order.
    float best = kAimWindowArmed;
    pf::Object* candidate = nullptr;
    pf::Transform& pivot = camera_children->transform();
    for (const pf::Ref<pf::Object>& person : game_sc->man) {
        pf::Object* o = person.get();
        if (!o || person == player) continue;
        const sc_man* m = o->getComponent<sc_man>();
        if (!m || m->health < 1) continue;
        const pf::Vec3 d = aimOffset(pivot, o->transform().position() + pf::Vec3{0, kAimHeight, 0});
        if (d.x < window && d.y < best) {
            candidate = o;
            best = d.y;
        }
    }
    if (candidate) enemy = candidate;
}

// Turns the view a little towards enemy on each call while fire is set. The yaw goes to the rig,
// the pitch to the camera's rotate_y, which sc_camera applies in behaviour 0.
void sc_player::aimSteering() {
    if (!enemy || !fire) return;
    const sc_man* target = enemy->getComponent<sc_man>();
    if (!target) {
        enemy = nullptr;
        return;
    }
    // Aims at the character's own target point when it has one, otherwise at the same height that
    // Aim uses for its choice.
    const pf::Vec3 point = target->bip_target ? target->bip_target->transform().position()
                                              : enemy->transform().position() + pf::Vec3{0, kAimHeight, 0};
    pf::Transform& pivot = camera_children->transform();
    pf::Transform& rig = _camera->transform();
    const pf::Quat q = pf::Quat::lookRotation(point - pivot.position());
    const float window = weapon_script->weapon_index == 0 ? kAimWindowUnarmed : kAimWindowArmed;

    const pf::Vec3 e = rig.eulerAngles();
    // Each call covers a twentieth of the remaining angle, so 10 degrees off the target gives a
    // turn of about half a degree. Only the yaw is taken; the rig keeps its pitch and roll.
    rig.setEulerAngles({e.x, pf::slerp(rig.rotation(), q, kAimSteer).eulerAngles().y, e.z});
    script_cam->rotate_y =
        pf::slerp(pf::Quat::euler(script_cam->rotate_y, 0, 0), q, kAimSteer).eulerAngles().x;

    const pf::Vec3 d = Functions::Angle180Abs(q.eulerAngles() - pivot.eulerAngles());
    // Here the window applies to both directions, so with bare hands a target chosen within 5
    // degrees sideways is held until it is 30 degrees off. A dead one is dropped as well, and Aim
    // may choose another on its next run.
    if (d.x > window || d.y > window || target->health < 1) enemy = nullptr;
}

// Because 0 is also a valid slot, a caller that must know whether the entry is held has to compare
// the slot's index, as LateStart does.
int sc_player::GetWeapon(int index) {
    if (!weapon_script) return 0;
    const std::vector<ClassWeapon>& slots = weapon_script->weapon;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].index == index) return static_cast<int>(i);
    return 0;
}

void sc_player::EndFire() {
    fire_timer = 0;
    // Also stops the aim assist: Aim no longer chooses and aimSteering no longer turns the view.
    fire = false;
    // Index 0 means bare hands, so the weapon set is told to stop only when a weapon is in use.
    if (weapon_script && weapon_script->weapon_index != 0) weapon_script->EndFire();
}

void sc_player::TempTargetNull() {
    if (boatNode) boatNode->setActive(false);
}

}  // namespace city

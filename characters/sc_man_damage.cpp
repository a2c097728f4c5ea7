// Sections: damage and the death sequence; vehicle impacts; the ragdoll fall and the get-up; falls; drops;
// the wanted score and its escape timer; voices and the removal of a dead body.
#include <algorithm>
#include <cmath>

#include "carcontroller/KelvoCarControllerV2.h"
#include "characters/sc_RagDoll1.h"
#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "characters/sc_man.h"
#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "missions/sc_money.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

// Turns hits, crashes and loss of ground into changes of a person's state and runs what follows
// from them. Damage spends armour, then health, and enters deathSequence at zero; that either goes
// limp and drops a pickup or leaves a body seated in a car to DeathInCar. RagDoll schedules
// StandUp, whose clip standUpBlock watches until control can be given back. The field killer links
// the parts: collisions and Damage set it, and deathSequence reads it for the spawn point and the
// wanted score, so it must be set before health runs out.
constexpr float kThrowForce = 60000;      // newtons: a survivor is thrown only above this
constexpr double kStandUpDelay = 3;       // seconds limp before getting up
constexpr double kRemoveBodyDelay = 5;    // seconds a dead NPC's body lies before it is moved away
constexpr float kRemovedBodyX = 100000;   // metres: out of the play area, where population control looks
// Compared with the squared length, which saves a square root: 200 is about 14 m/s, or 51 km/h,
// and the 50 below is about 7 m/s, or 25 km/h.
constexpr float kStrongImpact = 200;      // (m/s)^2 of the relative velocity
constexpr float kMediumImpact = 50;       // (m/s)^2
constexpr float kMediumImpactSpeed = 25;  // the car controller's speed, km/h
constexpr float kHeavyBody = 30;          // kg: lighter bodies never hurt a person
constexpr float kMaxWantedScore = 600;
constexpr int kCopKilledWantedScore = 50;  // pulling a cop out of his car
constexpr float kGetUpEnd = 0.88f;         // normalized time of the get-up clip that ends it
constexpr float kFallDelay = 0.5f;         // seconds without ground before a fall starts
constexpr float kMoneyThrow = 2000;        // newtons along the body's forward direction
constexpr float kWalkBackDistance = 50;    // metres: a person gets back into his own car from nearer

// The tag decides which component is asked. A killer with neither tag, or with the tag but without
// the component, does not count as police.
bool isPoliceKiller(pf::Object& killer) {
    if (killer.compareTag("man")) {
        auto* m = killer.getComponent<sc_man>();
        return m && m->cop;
    }
    if (killer.compareTag("vehicle")) {
        auto* v = killer.getComponent<sc_vehicle>();
        return v && v->police;
    }
    return false;
}

// The occupant of seat 0, or none.
pf::Object* driverOf(sc_vehicle& v) {
    if (v.place.empty() || !v.place[0]) return nullptr;
    return v.place[0]->man.get();
}

// The speed the wheel-collider car controller reports; none on vehicles without that controller.
std::optional<float> carControllerSpeed(pf::Object& vehicle) {
    // No value is not the same as speed 0, but onCollisionEnter ends a medium impact on both, so
    // vehicles without this controller hurt people only through strong impacts.
    const auto* controller = vehicle.getComponent<KelvoCarControllerV2>();
    if (!controller) return std::nullopt;
    return controller->speed;
}

void disableByName(pf::Object& o, const char* type) {
    if (pf::Component* c = o.getComponent(type)) c->setEnabled(false);
}

// A random float 0 to 1000, both inclusive, rounded to the nearest integer (halves to even).
int drawThousand(pf::World& w) {
    // Rounding gives 0 and 1000 half the share of the other numbers, as only 0 to 0.5 and 999.5 to
    // 1000 reach them.
    return pf::roundToInt(w.random().range(0.f, 1000.f));
}

}  // namespace

void sc_man::Damage(float power, float force, pf::Vec3 direction, pf::Vec3 point, pf::Object* attacker) {
    if (death) return;
    // Converting a NaN or an infinity to int is undefined, so such values must be gone before the
    // casts below.
    if (!std::isfinite(power) || !std::isfinite(force)) {
        pf::logGuardOnce("sc_man: a hit with a non-finite power or force; taken as 0");
        if (!std::isfinite(power)) power = 0;
        if (!std::isfinite(force)) force = 0;
    }

    if (armor <= 0) {
        // Truncation works toward zero and so against the person: health 10 less power 9.5 leaves
        // 0.5, which becomes 0 and is a death.
        health = static_cast<int>(std::trunc(static_cast<float>(health) - power));
    } else {
        armor = static_cast<int>(std::trunc(static_cast<float>(armor) - power));
        if (armor <= 0 && armor_ob) {
            armor = 0;
            armor_ob->setActive(false);
        }
        if (player) world().prefs().setInt("armor2", armor);
        // The hit that breaks the armour costs health in full.
        if (armor <= 0) health = static_cast<int>(std::trunc(static_cast<float>(health) - power));
    }
    if (player)
        if (sc_player* ps = player_sc.get()) ps->Hit();
    // A null attacker keeps the earlier killer, so someone who dies of a later hit without an
    // attacker is still credited to the last person who hurt him.
    if (attacker) killer = attacker;

    if (health <= 0) {
        deathSequence(direction, force, point);
        return;
    }
    // Someone already limp is not thrown again. Both impact paths in onCollisionEnter call RagDoll
    // first, so for a survivor of a crash this branch stays shut whatever the force.
    if (force > kThrowForce && health >= 1 && !rag_doll && !anim_state.isName("out_car_jump")) {
        if (body_) body_->addForceAtPosition(direction * force, point);
        RagDoll();
    }
}

void sc_man::deathSequence(pf::Vec3 direction, float force, pf::Vec3 point) {
    // Set before anything else: from here on Damage returns at once, StandUp leaves the body down
    // and Voice stays silent.
    death = true;
    sc_game* hub = game_sc.get();
    if (hub) hub->Death(man, &object());

    if (player) {
        // Without a known killer the stored value is left as it was.
        if (pf::Object* k = killer.get()) world().prefs().setInt("SpawnPoint2", isPoliceKiller(*k) ? 1 : 0);
        if (sc_player* ps = player_sc.get())
            ps->PlayerDeath();
        else
            pf::logGuardOnce("sc_man: the player's character has no player controller; no death screen");
    } else {
        invoke("InvokeDestroy", kRemoveBodyDelay);
    }

    if (pf::Object* k = killer.get())
        if (auto* km = k->getComponent<sc_man>()) km->AddWantedScore(ws_index);

    // On a motorbike or in a boat the dead fall off: the seat is given up at once.
    sc_vehicle* seatVehicle = vehicle ? vehicle->getComponent<sc_vehicle>() : nullptr;
    // Worked out before the seat is freed and used again below, so the choice between falling and
    // staying seated does not rest on what doing holds by then.
    const bool openSeat =
        seatVehicle && (seatVehicle->boat || vehicle->getComponent("sc_motobike_js") != nullptr);
    if (openSeat) {
        // The vehicle's own drivers are switched off and the throttle closed while vehicle is
        // still at hand; freeSeat comes after them.
        disableByName(*vehicle, "sc_vehicle_bot");
        disableByName(*vehicle, "sc_car_cop");
        seatVehicle->throttle = 0;
        seat_state::freeSeat(*this);
    }

    if (doing != doing_state::kSitVehicle || openSeat) {
        if (body_) body_->addForceAtPosition(direction * force, point);
        RagDoll();
        Generate_Drop();
    } else {
        // The seat block owns the body of someone who dies seated in a car.
        static const pf::Op kDeathInCar("DeathInCar");
        // Sent by name to this object. A person who dies this way gets no push, no ragdoll and no
        // drop from here.
        sendMessage(kDeathInCar);
    }
}

void sc_man::InvokeDamage() {
    // The power comes from the field invoke_damage, so that this can be called without arguments.
    // With no force and no attacker it can kill but not throw.
    Damage(static_cast<float>(invoke_damage), 0, pf::Vec3::zero(), pf::Vec3::zero(), nullptr);
}

void sc_man::onCollisionEnter(const pf::Collision& c) {
    pf::Rigidbody* other = c.rigidbody.get();
    // Something without a rigidbody, such as fixed scenery, passes this test and is sorted out
    // below by the vehicle and roof checks.
    if (other && other->mass < kHeavyBody) return;
    if (!c.transform) return;
    const pf::Vec3 v = c.relativeVelocity;
    const float s = v.sqrLength();
    const pf::Vec3 hitPoint = c.contacts.empty() ? transform().position() : c.contacts.front().point;
    // The collider hit may belong to a part deep in the vehicle, while sc_vehicle is looked for on
    // the topmost object.
    pf::Object& root = c.transform->root().object();
    sc_vehicle* car = root.getComponent<sc_vehicle>();

    if (s > kStrongImpact) {
        if (player && anim_state.isName("out_car_jump")) return;
        // Without a vehicle, a hard impact counts just for someone marked as being on a roof. The
        // mark is used up by that impact, so one fall hurts once.
        if (!car && !at_the_roof) return;
        at_the_roof = false;
        if (car) {
            pf::Object* driver = driverOf(*car);
            // Assigned even when the seat is empty: a driverless car clears the earlier killer, so
            // nobody is blamed for its hit.
            killer = driver;
            if (driver)
                if (auto* dm = driver->getComponent<sc_man>()) dm->Danger();
        }
        // Must come before Damage, which would otherwise push and throw a survivor itself. At 15
        // m/s s is 225, giving power 45 and force 112500, well above kThrowForce.
        RagDoll();
        Damage(s / 5, s * 500, v.normalized(), hitPoint, killer.get());
        return;
    }
    if (s > kMediumImpact && car) {
        pf::Object* driver = driverOf(*car);
        // The medium impact needs a driver and a car faster than 25 km/h, so brushing against a
        // parked or crawling car does nothing. At 10 m/s s is 100 and the power 20.
        if (!driver) return;
        const std::optional<float> speed = carControllerSpeed(root);
        if (!speed || *speed <= kMediumImpactSpeed) return;
        if (sc_game* hub = game_sc.get())
            if (const pf::AudioClipRef* clip = at(hub->man_hit_car, 0, "sc_game.man_hit_car"); clip && *clip)
                if (auto* audio = pf::AudioSystem::of(world()))
                    audio->playClipAtPoint(*clip, transform().position(), 1);
        killer = driver;
        if (auto* dm = driver->getComponent<sc_man>()) dm->Danger();
        RagDoll();
        Damage(s / 5, s, v.normalized(), hitPoint, killer.get());
    }
}

void sc_man::RagDoll() {
    // Also runs for the dead. The get-up is scheduled for them too, and it is StandUp that turns
    // them away by testing death.
    rag_doll = true;
    if (sc_RagDoll1* r = _ragDoll.get()) r->ActiveRagDoll(true);
    run = false;
    if (sc_weapon* w = script_weapon.get()) w->EndFire();
    ActivateComponents(false);
    // A fall that comes while limp starts the 3 s again: each get-up belongs to the latest fall.
    static const pf::Op kStandUp("StandUp");
    cancelInvoke(kStandUp);
    invoke(kStandUp, kStandUpDelay);
}

void sc_man::StandUp() {
    if (death || !rag_doll) return;
    const float dt = world().time().deltaTime;
    // Moves the body sideways out of the vehicle's way, by an amount that depends on the frame
    // time: at 0.02 s a passenger shifts 2 m to the right, others 1 m to the left.
    transform().setPosition(transform().position() +
                            transform().right() * dt * (isPassenger ? 100.f : -50.f));
    can_doing = 3;
    doing = doing_state::kStandUp;
    rag_doll = false;
    if (sc_RagDoll1* r = _ragDoll.get()) r->ActiveRagDoll(false);

    pf::Animator* a = animator.get();
    // The limp body has rolled and turned apart from the object, so the root bone decides both the
    // clip and the heading: a bone yaw of 30 degrees turns the object to 120.
    if (pf::Object* root = bip.get()) {
        const pf::Vec3 e = root->transform().eulerAngles();
        const float roll = Functions::AngleSingle180(e.z);
        static const pf::AnimParam kStandUpParam("stand_up");
        if (a) a->setInt(kStandUpParam, roll > 0 && roll < 180 ? 1 : 0);
        const pf::Vec3 own = transform().eulerAngles();
        transform().setEulerAngles({own.x, e.y + 90, own.z});
    }
    static const pf::AnimParam kDoingParam("doing");
    if (a) a->setInt(kDoingParam, 5);

    // The ray starts 0.5 m above the root bone and reaches 1.5 m below it. Ground hit at height 10
    // puts the object at 9.7; with no hit the height stays.
    if (pf::Object* root = bip.get())
        if (auto* physics = pf::PhysicsWorld::of(world()))
            if (auto h = physics->raycast(root->transform().position() + pf::Vec3{0, 0.5f, 0},
                                          pf::Vec3::down(), 2)) {
                const pf::Vec3 p = transform().position();
                transform().setPosition({p.x, h->point.y - 0.3f, p.z});
            }
}

void sc_man::standUpBlock() {
    isKick = false;
    // The time alone is not enough, since it may still belong to the clip that played before the
    // get-up.
    if (anim_state.normalizedTime < kGetUpEnd ||
        !(anim_state.isName("stand_up_front") || anim_state.isName("stand_up_back")))
        return;
    MoveFalse();
    ActivateComponents(true);
    // If the capsule is still off or the body still kinematic, the ragdoll is switched off a
    // second time, so the person is not left without normal physics.
    auto* capsule = getComponent<pf::CapsuleCollider>();
    if ((capsule && !capsule->enabled()) || (body_ && body_->isKinematic))
        if (sc_RagDoll1* r = _ragDoll.get()) r->ActiveRagDoll(false);
    if (auto* bot = getComponent<sc_bot>()) {
        // The walk back to one's own car succeeds exactly when that car is held and near.
        const bool nearOwnCar =
            my_vehicle && my_vehicle_place &&
            pf::distance(my_vehicle->transform().position(), transform().position()) < kWalkBackDistance;
        // The message brings back no result, so SitMyVehicle's own conditions are tested here
        // first: a held car and seat, nearer than 50 m.
        if (nearOwnCar) {
            static const pf::Op kSitMyVehicle("SitMyVehicle");
            sendMessage(kSitMyVehicle);
            runing = true;
            speed_temp = 2;
        } else {
            static const pf::Op kFindNearPoint("FindNearPoint");
            bot->sendMessage(kFindNearPoint, 0);
        }
    }
    // goToVehicleBlock closes the seat while someone boards. A person knocked down halfway would
    // leave it closed to others without this.
    if (vehicle && vehicle_place) vehicle_place->can_use = true;
    if (!player && go_to_car) resumeVehicleApproach();
}

void sc_man::fallDetection() {
    if (doing == doing_state::kJump || doing == doing_state::kParachute || doing == doing_state::kFall)
        return;
    // States with can_doing above 2, such as swimming, sitting or getting up, handle the lack of
    // ground themselves and must not turn into a fall.
    if (grounded || can_doing > 2) return;
    fall_timer += world().time().deltaTime;
    if (fall_timer <= kFallDelay) return;
    fall_timer = 0;
    // FightFalse goes through Move, so it has to run before the fall writes its own state.
    if (doing == doing_state::kFight) FightFalse();
    can_doing = 2;
    doing = doing_state::kFall;
    static const pf::AnimParam kDoingParam("doing");
    if (auto* a = animator.get()) a->setInt(kDoingParam, 3);
}

void sc_man::fallBlock() {
    isKick = false;
    if (!grounded) return;
    fall_timer = 0;
    Move();
    if (auto* steps = audio_source.get(); steps && !steps->isPlaying()) PlaySoundStep();
}

pf::Object* sc_man::dropPickup(const pf::TemplateRef& pickup, const char* what) {
    if (!pickup) {
        pf::logGuardOnce(std::string("sc_man: no pickup template ") + what + "; nothing dropped");
        return nullptr;
    }
    pf::InstantiateArgs args;
    // One metre up, so that the pickup does not start inside the ground.
    args.position = transform().position() + pf::Vec3{0, 1, 0};
    return pf::instantiate(world(), *pickup.get(), args);
}

void sc_man::Generate_Drop() {
    // With an even draw this gives money in about 45% of deaths, a weapon in 30%, health in 15%
    // and armour in 10%.
    const int d = drawThousand(world());
    if (d <= 450)
        CreateMoney();
    else if (d <= 750)
        CreateWeapon();
    else if (d <= 900)
        CreateHealth();
    else
        CreateArmor();
}

void sc_man::CreateMoney() {
    sc_game* hub = game_sc.get();
    if (!hub) return;
    pf::Object* cash = dropPickup(hub->money_ob, "money_ob");
    if (!cash) return;
    if (auto* rb = cash->getComponent<pf::Rigidbody>()) rb->addForce(transform().forward() * kMoneyThrow);
    // The pickup that pays out carries the amount; a plain model has nowhere to keep it.
    if (auto* purse = cash->getComponent<sc_money>()) purse->money = money;
}

void sc_man::CreateWeapon() {
    sc_game* hub = game_sc.get();
    if (!hub) return;
    // Holds a pointer to a member of sc_game, so the table can be static and the template is read
    // from the hub at the time of the drop.
    struct Band {
        int upTo;
        pf::TemplateRef sc_game::*pickup;
        const char* name;
    };
    // Must stay in rising order and end at 1000, as the first band that holds the draw wins. A
    // band's weight is its distance from the one before: m4_ob has 701 to 760, 6%. flametower_ob
    // has two bands, 44 and 30 numbers, 7.4% together.
    static const Band kBands[] = {
        {300, &sc_game::pm_ob, "pm_ob"},
        {450, &sc_game::p90_ob, "p90_ob"},
        {550, &sc_game::ak47_ob, "ak47_ob"},
        {630, &sc_game::lr300_ob, "lr300_ob"},
        {700, &sc_game::deagle_ob, "deagle_ob"},
        {760, &sc_game::m4_ob, "m4_ob"},
        {800, &sc_game::aksu_ob, "aksu_ob"},
        {820, &sc_game::awp_ob, "awp_ob"},
        {864, &sc_game::flametower_ob, "flametower_ob"},
        {880, &sc_game::rpg_ob, "rpg_ob"},
        {910, &sc_game::flametower_ob, "flametower_ob"},
        {940, &sc_game::fnt_ob, "fnt_ob"},
        {960, &sc_game::m16_ob, "m16_ob"},
        {980, &sc_game::m60_ob, "m60_ob"},
        {1000, &sc_game::minigun_ob, "minigun_ob"},
    };
    const int d = drawThousand(world());
    for (const Band& b : kBands)
        if (d <= b.upTo) {
            dropPickup(hub->*b.pickup, b.name);
            return;
        }
}

void sc_man::CreateHealth() {
    if (sc_game* hub = game_sc.get()) dropPickup(hub->health_ob, "health_ob");
}

void sc_man::CreateArmor() {
    if (sc_game* hub = game_sc.get()) dropPickup(hub->armor_ob, "armor_ob");
}

void sc_man::Danger() {
    if (cop) return;
    // Restarts the escape time on each new offence, so it is counted from the latest one.
    danger_timer = 0;
    danger = true;
}

void sc_man::AddWantedScore(int amount) {
    // Comes before the amount is tested, so even an offence worth nothing keeps the danger alive.
    // The sum is capped: 580 and 50 make 600.
    Danger();
    if (amount <= 0) return;
    if (wanted_score < kMaxWantedScore)
        wanted_score = std::min(wanted_score + static_cast<float>(amount), kMaxWantedScore);
}

void sc_man::PunishByCops() {
    // Lets throwOut schedule the next punishment; until this point further cops pulled out add
    // nothing.
    now_punished = false;
    if (cop) return;
    AddWantedScore(kCopKilledWantedScore);
    Danger();
}

void sc_man::escapeTimer() {
    // While timer_dangar_access is off the time stands still but is not lost. When it runs out the
    // whole score goes at once, not bit by bit.
    if (!danger || !timer_dangar_access) return;
    danger_timer += world().time().deltaTime;
    if (danger_timer <= danger_timer_max) return;
    danger_timer = 0;
    danger = false;
    wanted_score = 0;
}

bool sc_man::Voice(int number, int chance) {
    pf::AudioSource* source = audio_voice.get();
    if (!source || source->isPlaying() || death) return false;
    // The integer range leaves out its upper end, so the draw is 0 to 99 and chance 20 lets 21
    // draws of 100 through.
    if (world().random().range(0, 100) > chance) return false;
    sc_game* hub = game_sc.get();
    if (!hub) return false;
    ClassVoice* voices = at(hub->sound_voice, man, "sc_game.sound_voice");
    ClassSound* set = voices ? at(voices->voice, number, "sc_game.sound_voice lines") : nullptr;
    // An empty set must be caught here, because the index drawn below is used without a check.
    if (!set || set->sound.empty()) return false;
    const pf::AudioClipRef& clip =
        set->sound[static_cast<size_t>(world().random().range(0, static_cast<int>(set->sound.size())))];
    if (!clip) return false;
    source->clip = clip;
    source->play();
    return false;
}

void sc_man::VoiceDeath() {
    Voice(2, 50);
}

void sc_man::VoiceBandDeath() {
    Voice(3, 50);
}

void sc_man::InvokeDestroy() {
    if (player) return;
    // The body is not destroyed, just moved far along x with its height and z kept, so references
    // to it stay valid.
    const pf::Vec3 p = transform().position();
    transform().setPosition({kRemovedBodyX, p.y, p.z});
}

}  // namespace city

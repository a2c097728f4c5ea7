// Sections: choosing a vehicle and a seat (FindVehicle, SitMyVehicle, SitTheVehicle); the approach with its
// door and car-jack steps; taking a seat (SitVehicle) and the seated block; sliding over and throwing
// people out; getting out and the leaving block; being thrown out; dying in a seat; the panels and
// camera of the player.
#include <cmath>

#include "carcontroller/KelvoCarControllerV2.h"
#include "characters/sc_RagDoll1.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_source.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/world.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/KelvoCarCameraConfig.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "vehicles/CarDoor.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

// Takes a person from the street into a vehicle seat and out again. The Find and Sit commands
// reserve a seat and start the approach; goToVehicleBlock walks to the door, steps through the
// door and car-jack clips by condition, and ends in SitVehicle, after which sitVehicleBlock
// carries the body. GoOutVehicle and FlyCar start the two ways out, and their blocks finish them
// once the clip has played. vehicle, vehicle_place and the seat's man and can_use are shared by
// all these steps, and claims on them go through seat_state. A death in a car ends in DeathInCar
// instead.
constexpr float kFindRange = 20;         // metres: the enter command looks this far for a vehicle
constexpr float kSeatRange = 50;         // metres: seats farther than this are not chosen
constexpr float kBoatBoardRange = 2;     // metres from a boat's door point that puts one aboard at once
constexpr double kApproachTimeout = 15;  // seconds
constexpr float kApproachRange = 10;     // metres: an approach is given up beyond this
constexpr float kCopApproachRange = 50;  // metres, for a cop
// Added to the normal reach, so the door steps are skipped and the person boards from several
// metres away.
constexpr float kOpenSeatReach = 8;      // metres: an open seat (`anim` 2) is reached from this far
constexpr float kJumpOutSpeed = 20;      // km/h: leaving faster than this is a jump out
constexpr float kThrowForce = 100000;    // newtons, along the thrown person's root bone
constexpr float kThrowSlide = 20;        // metres per second the thrown person slides out in the first frame
constexpr double kDropPassengerAfterSeat = 1;  // seconds
constexpr double kDropPassengerAfterPush = 2;  // seconds
constexpr double kPunishDelay = 1;             // seconds
constexpr float kGroundRayLift = 1.5f;         // metres above the door point
constexpr float kGroundRayLength = 10;         // metres
const pf::Vec3 kFootCameraPosition{0, 0, -3.2f};
const pf::Vec3 kDrivingRigPitch{30, 0, 0};  // degrees: the rig's first child while the driving rig runs

constexpr int kAnimVehicle = 4;  // animator "doing"
constexpr int kAnimThrown = 6;   // animator "doing"
constexpr int kOpenSeat = 2;     // seat `anim`: boarded without the door steps
constexpr int kSeatPassenger = 1;

// door_direction and dooor_direction are two separate animator parameters. The names have to match
// the animator's letter for letter, so the odd spelling must stay.
struct Params {
    pf::AnimParam doing{"doing"}, condition{"condition"}, place{"place"}, door_direction{"door_direction"},
        dooor_direction{"dooor_direction"}, car_out_type{"car_out_type"}, kick{"kick"};
};
const Params& params() {
    static const Params p;
    return p;
}

float distance(const pf::Transform& a, const pf::Object* b) {
    // A missing point is infinitely far, so it loses every "nearer than" test and callers need no
    // null check of their own.
    return b ? (a.position() - b->transform().position()).length() : INFINITY;
}

void setActive(pf::Object* o, bool on) {
    // Leaves an object alone that is already in the wanted state, which lets the seat blocks call
    // this again and again.
    if (o && o->activeSelf() != on) o->setActive(on);
}

// A component of a type another subsystem owns, looked up by its registered name; null when the object
// does not carry it or the type is not part of the build.
pf::Component* componentNamed(pf::Object& o, std::string_view type) {
    return o.getComponent(type);
}

void enableNamed(pf::Object& o, std::string_view type, bool on) {
    if (pf::Component* c = componentNamed(o, type)) c->setEnabled(on);
}

// The driving rig shares the pivot of the third-person rig; one of the two runs. On the way in it is
// pointed at the vehicle and its configuration; a vehicle without a configuration keeps the third-person
// rig, as the driving rig would stand still without one.
void switchDrivingCamera(sc_player* ctl, pf::Object* v, bool driving) {
    sc_camera* third = ctl ? ctl->script_cam.get() : nullptr;
    if (!third) return;
    pf::Object& pivot = third->object();
    auto* rig = pivot.getComponent<CarCameraQuennelVersion>();
    auto* config = v ? v->getComponent<KelvoCarCameraConfig>() : nullptr;
    // A configuration is needed just on the way in. On the way out the switch back must work
    // without one, even when v is null.
    if (!rig || (driving && !config)) return;
    rig->Target = v;
    rig->Config = config;
    if (driving && pivot.transform().childCount() > 0)
        pivot.transform().child(0)->setLocalEulerAngles(kDrivingRigPitch);
    // The two are set to opposite values together, so both rigs do not move the pivot at once.
    third->setEnabled(!driving);
    rig->setEnabled(driving);
}

}  // namespace

// ---- choosing a vehicle and a seat ----

pf::Object* sc_man::nearerDoorPoint(const ClassVehiclePlace& seat) const {
    // A seat with just a second point yields that one, a tie yields the first, and a seat with
    // neither yields null, which callers have to expect.
    pf::Object* first = seat.door_point.get();
    pf::Object* second = seat.door_point2.get();
    if (second && distance(transform(), second) < distance(transform(), first)) return second;
    return first;
}

bool sc_man::FindVehicle(bool seatRule) {
    if (doing == doing_state::kStandUp) return false;
    sc_game* hub = game_sc.get();
    if (!hub) return false;
    pf::Object* nearest = nullptr;
    float best = kFindRange;
    for (const pf::Ref<pf::Object>& v : hub->vehicle) {
        pf::Object* o = v.get();
        // The hub's list can hold references to objects that are gone or that carry no sc_vehicle;
        // both are passed over.
        if (!o || !o->getComponent<sc_vehicle>()) continue;
        const float d = distance(transform(), o);
        if (d < best) {
            best = d;
            nearest = o;
        }
    }
    if (!nearest) return false;
    sc_vehicle& vs = *nearest->getComponent<sc_vehicle>();
    if (vs.place.empty()) {
        pf::logOnce(pf::LogLevel::Warning, "sc_man:noseats",
                    "sc_man: vehicle '" + nearest->name() + "' has no seats; it cannot be entered");
        return false;
    }

    // Someone within 2 m of the door point of seat 0 or 1 is first put at the place point of seat
    // 0. This has to happen before the seat is chosen, as the distances below are measured from
    // the new position.
    if (vs.boat) {
        const seat_state::Seat s0 = seat_state::seatAt(vs, 0);
        const seat_state::Seat s1 = vs.place.size() > 1 ? vs.place[1] : nullptr;
        const bool near0 = s0 && distance(transform(), s0->door_point.get()) < kBoatBoardRange;
        const bool near1 = s1 && distance(transform(), s1->door_point.get()) < kBoatBoardRange;
        if ((near0 || near1) && s0 && s0->place_point)
            transform().setPosition(s0->place_point->transform().position());
    }

    seat_state::Seat seat;
    // With seatRule the seat is seat 0, except that the player gets seat 1 when its door point is
    // nearer. He slides over to the wheel later, in ChangePlaceInsideVehicle.
    if (seatRule) {
        seat = seat_state::seatAt(vs, 0);
        if (player && vs.place.size() > 1 && seat) {
            const seat_state::Seat s1 = vs.place[1];
            if (s1 && s1->door_point &&
                distance(transform(), seat->door_point.get()) > distance(transform(), s1->door_point.get()))
                seat = s1;
        }
    } else {
        // Occupied seats are not left out here, unlike in SitTheVehicle: the approach has steps
        // for pulling the occupant out.
        float nearestSeat = kSeatRange;
        for (const seat_state::Seat& s : vs.place) {
            if (!s) continue;
            const float d = distance(transform(), nearerDoorPoint(*s));
            if (d < nearestSeat) {
                nearestSeat = d;
                seat = s;
            }
        }
    }
    if (!seat) return false;

    other_doing = true;
    SetDoingGoToVehicle();
    go_to_car = true;
    seat_state::reserve(*this, *nearest, seat);
    // At the second door point the animation is mirrored by the sign: a seat with direction 1 is
    // entered with -1.
    const bool secondNearer = seat->door_point2 && distance(transform(), seat->door_point2.get()) <
                                                       distance(transform(), seat->door_point.get());
    if (auto* a = animator.get()) {
        a->setInt(params().condition, 0);
        a->setInt(params().door_direction, secondNearer ? -seat->direction : seat->direction);
    }
    // The field drives the steps and the animator has its own copy. Both start at 0, so an
    // approach broken off earlier cannot resume in the middle.
    condition = 0;
    return true;
}

void sc_man::SetDoingGoToVehicle() {
    pf::Animator* a = animator.get();
    // In the air or during a kick the state does not change, though the callers still set
    // go_to_car and reserve the seat.
    if (!grounded || isKick || (a && a->getInt(params().kick) != 0)) return;
    doing = doing_state::kGoToVehicle;
    // The start of the time limit in goToVehicleBlock. Each resumed approach gets the full 15 s
    // again.
    doing_timer = static_cast<float>(world().time().time);
}

void sc_man::resumeVehicleApproach() {
    SetDoingGoToVehicle();
}

bool sc_man::SitMyVehicle() {
    if (doing == doing_state::kStandUp || !my_vehicle || !my_vehicle_place) return false;
    // Measured to the vehicle itself, not to a door point. standUpBlock tests the same 50 m before
    // it sends this command.
    if (distance(transform(), my_vehicle.get()) >= kSeatRange) return false;
    SetDoingGoToVehicle();
    go_to_car = true;
    seat_state::reserve(*this, *my_vehicle, my_vehicle_place);
    other_doing = true;
    if (auto* a = animator.get()) {
        a->setInt(params().condition, 0);
        a->setInt(params().door_direction, my_vehicle_place->direction);
    }
    condition = 0;
    return true;
}

bool sc_man::SitTheVehicle(pf::Object* v, bool fixedSeat, int index, bool engineStart) {
    // The command may come before the animator reference has been filled, so it is fetched here if
    // needed.
    if (!animator) animator = getComponent<pf::Animator>();
    sc_vehicle* vs = v ? v->getComponent<sc_vehicle>() : nullptr;
    if (!vs) return false;
    seat_state::Seat seat;
    if (fixedSeat) {
        // A wrong index is refused and does not fall back to the nearest seat.
        if (index < 0 || static_cast<size_t>(index) >= vs->place.size()) return false;
        seat = vs->place[static_cast<size_t>(index)];
    } else {
        float nearest = kSeatRange;
        for (const seat_state::Seat& s : vs->place) {
            // The seat this character already claims counts as free for it: asking again keeps that claim.
            if (!s || (s->use && s != vehicle_place)) continue;
            const float d = distance(transform(), nearerDoorPoint(*s));
            if (d < nearest) {
                nearest = d;
                seat = s;
            }
        }
    }
    if (!seat) return false;
    other_doing = true;
    SetDoingGoToVehicle();
    go_to_car = true;
    // Kept in a field because the person sits down only at the end of the approach, many frames
    // from now.
    engine_start = engineStart;
    seat_state::reserve(*this, *v, seat);
    if (auto* a = animator.get()) {
        a->setInt(params().condition, 0);
        a->setInt(params().door_direction, seat->direction);
    }
    condition = 0;
    return true;
}

// ---- the approach ----

void sc_man::snapToDoor(const ClassVehiclePlace& seat) {
    // Called again and again while the door clips play, so the person stays at the door even if
    // the vehicle rolls. The nearer point is chosen afresh each time.
    pf::Object* point = nearerDoorPoint(seat);
    if (!point) return;
    RotateTo(point->transform().eulerAngles().y);
    transform().setPosition(point->transform().position());
}

void sc_man::openDoor(const ClassVehiclePlace& seat, std::optional<float> delayClosing) {
    pf::Object* door = seat.door.get();
    CarDoor* d = door ? door->getComponent<CarDoor>() : nullptr;
    if (!d) return;
    // Without a delay the door keeps the one it has. The new value must be set before OpenDoor is
    // called.
    if (delayClosing) d->DelayClosingDoor = *delayClosing;
    d->OpenDoor();
}

void sc_man::goToVehicleBlock() {
    const double now = world().time().time;
    // The vehicle may have been removed since the last frame, so this test comes before it is
    // used.
    if (!vehicle || doing_timer < now - kApproachTimeout) {
        seat_state::giveUpApproach(*this, true);
        return;
    }
    sc_vehicle* vs = vehicle->getComponent<sc_vehicle>();
    const seat_state::Seat seat = vehicle_place;
    // The person holds a shared pointer, so a seat can outlive its place in the vehicle's list.
    // Such a seat, or a wrecked vehicle, ends the approach.
    if (!vs || !seat || !seat_state::belongsTo(*vs, seat) || vs->death) {
        seat_state::giveUpApproach(*this, false);
        return;
    }

    pf::Animator* a = animator.get();
    const Params& p = params();
    const float nt = anim_state.normalizedTime;
    // Step 0 walks to the door, 1 waits for it, 2 looks for an occupant, 3 pulls him out, 4 starts
    // the sitting clip and 5 takes the seat. An empty door path goes 0, 2, 4, 5, and an open seat
    // goes 0, 4, 5.
    switch (condition) {
        case 0: {
            pf::Object* point = nearerDoorPoint(*seat);
            if (!point) {
                pf::logOnce(
                    pf::LogLevel::Warning, "sc_man:nodoorpoint",
                    "sc_man: a seat of '" + vehicle->name() + "' has no door point; the approach stops");
                seat_state::giveUpApproach(*this, false);
                return;
            }
            const pf::Vec3 to = point->transform().position() - transform().position();
            // Yaw is counted from the z axis toward x, hence x before z: a door point straight
            // along x gives 90 degrees. The factor turns radians into degrees.
            const float yaw = std::atan2(to.x, to.z) * 57.29578f;
            Run(pf::Vec3::forward(), yaw, true);
            // Grows with speed so that a fast runner does not overshoot the point: at speed 5 the
            // reach is 0.6 m, and 8.6 m for an open seat.
            const float reach = (seat->anim == kOpenSeat ? kOpenSeatReach : 0.f) + speed / 10 + 0.1f;
            // Height is left out, because a door point above or below the feet could otherwise
            // keep the walk from ending.
            if (pf::Vec3{to.x, 0, to.z}.length() >= reach) break;
            // A seat marked empty is taken on the spot, with no door or sitting clip.
            if (seat->empty) {
                SitVehicle(vehicle.get(), seat, true);
                seat->can_use = true;
            } else {
                can_doing = 3;
                if (a) {
                    a->setInt(p.doing, kAnimVehicle);
                    a->setInt(p.place, seat->anim);
                }
                // If somebody else is using the door, step 1 waits until the seat is free for use
                // again.
                if (seat->can_use) {
                    condition = 2;
                } else {
                    if (a) a->setInt(p.condition, 0);
                    condition = 1;
                }
                // With an occupant to pull out the door gets the delay DelayClosingDoorJs,
                // otherwise 1.
                if (seat->door) openDoor(*seat, seat->man ? DelayClosingDoorJs : 1.f);
            }
            if (pf::Component* bike = componentNamed(*vehicle, "sc_motobike_js")) bike->sendMessage("Stand");
            run = false;
            if (seat->anim == kOpenSeat) condition = 4;
            break;
        }
        case 1:
            pf::log(pf::LogLevel::Debug, "1234");
            snapToDoor(*seat);
            // Needs both the nearly finished door clip and a usable seat. If the seat stays
            // blocked, the time limit above ends the wait.
            if (nt > 0.9f && anim_state.isName("open_right_door") && seat->can_use) condition = 2;
            break;
        case 2:
            if (seat->man) {
                if (a) a->setInt(p.condition, 3);
                condition = 3;
                Voice(1, 20);
            } else {
                condition = 4;
            }
            break;
        case 3:
            // Closes the seat to other boarders while this person is at it; step 5 opens it again.
            seat->can_use = false;
            snapToDoor(*seat);
            // Until the animator has reached this clip, the branch below repeats the parameters
            // that lead to it. Times of another clip must not count here.
            if (anim_state.isName("out_car")) {
                // The occupant leaves the seat at 0.45 of the clip, when the pull is under way.
                // This is tested on every later frame too, and occupiedByOther keeps it from
                // acting on a seat nobody else holds.
                if (nt >= 0.45f && seat->man && seat_state::occupiedByOther(seat, *this))
                    PushAnotherDriverOut(seat);
                if (nt >= 0.93f) {
                    if (a) a->setInt(p.condition, 1);
                    condition = 4;
                }
            } else if (a) {
                a->setInt(p.doing, kAnimVehicle);
                a->setInt(p.condition, 3);
                a->setInt(p.dooor_direction, 1);
                if (player) a->setInt(p.place, 0);
                a->setInt(p.car_out_type, 1);
            }
            break;
        case 4:
            seat->can_use = false;
            if (a) a->setInt(p.condition, 1);
            condition = 5;
            break;
        case 5:
            snapToDoor(*seat);
            // An open seat has no sitting clip to wait for and is taken on the first pass.
            if ((nt >= 1 && anim_state.isName("siting_car_right")) || seat->anim == kOpenSeat) {
                SitVehicle(vehicle.get(), seat, engine_start);
                seat->can_use = true;
                if (auto* capsule = getComponent<pf::CapsuleCollider>()) capsule->setEnabled(false);
                condition = 0;
            }
            break;
        default:
            break;
    }

    if (sc_weapon* w = script_weapon.get();
        w && w->weapon_index != 0 && doing == doing_state::kGoToVehicle &&
        (condition == 1 || condition == 2 || condition == 3 || condition == 5)) {
        // Remembers the weapon before the hands are emptied; goOutVehicleBlock selects it again.
        // Once weapon_index is 0 this is skipped, so the remembered one is not overwritten.
        w->weapon_current = w->weapon_index;
        w->WeaponSelect(0);
    }

    // doing is tested again because the steps above may have seated the person or given up. A cop
    // may follow a vehicle five times as far as others.
    if (vehicle && doing == doing_state::kGoToVehicle) {
        const float range = cop ? kCopApproachRange : kApproachRange;
        if (distance(transform(), vehicle.get()) > range) seat_state::giveUpApproach(*this, false);
    }
}

// ---- taking a seat ----

void sc_man::SitVehicleAt(pf::Object* v, int seatIndex, bool engineStart) {
    sc_vehicle* vs = v ? v->getComponent<sc_vehicle>() : nullptr;
    if (!vs) return;
    // For callers that know a seat by number. A bad number is reported once and nobody is moved.
    if (seatIndex < 0 || static_cast<size_t>(seatIndex) >= vs->place.size()) {
        pf::logOnce(pf::LogLevel::Warning, "sc_man:seatindex",
                    "sc_man: '" + v->name() + "' has no seat " + std::to_string(seatIndex) + " (" +
                        std::to_string(vs->place.size()) + " seats); nobody is seated");
        return;
    }
    SitVehicle(v, vs->place[static_cast<size_t>(seatIndex)], engineStart);
}

void sc_man::SitVehicle(pf::Object* v, const std::shared_ptr<ClassVehiclePlace>& seat, bool) {
    sc_vehicle* vs = v ? v->getComponent<sc_vehicle>() : nullptr;
    if (!vs || !seat) return;
    // sitVehicleBlock carries the body to the seat's place point, so a seat of another vehicle
    // would tear the person away from v.
    if (!seat_state::belongsTo(*vs, seat)) {
        pf::logOnce(pf::LogLevel::Warning, "sc_man:foreignseat",
                    "sc_man: a seat that is not one of '" + v->name() + "''s was given; nobody is seated");
        return;
    }
    sc_game* hub = game_sc.get();

    if (player) {
        if (hub) {
            // Exactly one of the car and boat panels is shown, and the walking panel gives way to
            // it.
            setActive(hub->CarInput.get(), !vs->boat);
            setActive(hub->BoatInput.get(), vs->boat);
            setActive(hub->PlayerInput.get(), false);
        }
        if (vs->boat) {
            static const pf::Op kControlPlayer("ControlPlayer");
            v->sendMessage(kControlPlayer, true);
            // In a boat, whoever sits in the first two seats gets out in the normal way when the
            // player boards, rather than being thrown out.
            for (int i = 0; i < 2 && i < static_cast<int>(vs->place.size()); ++i) {
                const seat_state::Seat& s = vs->place[static_cast<size_t>(i)];
                sc_man* occupant = s && s->man ? s->man->getComponent<sc_man>() : nullptr;
                if (occupant && occupant != this) occupant->GoOutVehicle();
            }
            setActive(back_camera_button.get(), true);
        }
        auto* controller = v->getComponent<KelvoCarControllerV2>();
        const bool carController = controller != nullptr;
        if (controller) {
            // The player takes the controls, so the AI flag and the AI component are both turned
            // off; either left on could steer against him.
            controller->canControl = true;
            controller->AIController = false;
            enableNamed(*v, "KelvoAICarController", false);
            setActive(back_camera_button.get(), true);
            setActive(back_camera_button2.get(), true);
        }
        if (carController || vs->boat) switchDrivingCamera(player_sc.get(), v, true);
        // Lifts a lower limit that was in force before the player took over.
        vs->limit_speed = static_cast<int>(vs->max_speed);
        enableNamed(*v, "sc_car_cop", false);
    }

    if (auto* bot = getComponent<sc_bot>()) {
        if (auto* controller = v->getComponent<KelvoCarControllerV2>()) {
            // The car's AI drives it from now on; the walking AI rests until the person is out.
            bot->setEnabled(false);
            // Only the person in seat 0 hands the car to its AI; a passenger's walking AI rests
            // without touching the controls.
            if (!vs->place.empty() && seat == vs->place[0]) {
                controller->AIController = true;
                // Without an AI driver nobody writes the inputs, and the last ones would drive on.
                controller->canControl = componentNamed(*v, "KelvoAICarController") != nullptr;
                enableNamed(*v, "KelvoAICarController", true);
            }
        }
        // place_drive may point outside the list. The result is then null, which cannot equal the
        // seat checked above.
        const seat_state::Seat drive =
            vs->place_drive >= 0 && static_cast<size_t>(vs->place_drive) < vs->place.size()
                ? vs->place[static_cast<size_t>(vs->place_drive)]
                : nullptr;
        if (seat == drive)
            if (pf::Component* bot = componentNamed(*v, "sc_vehicle_bot")) {
                bot->setEnabled(true);
                static const pf::Op kFindNearPoint("FindNearPoint");
                bot->invoke(kFindNearPoint, 0.1);
            }
    }

    // From here on this person holds the seat. The passenger handling at the end depends on it, so
    // it has to stay after this call.
    seat_state::take(*this, *v, seat);
    go_to_car = false;
    can_doing = 4;
    other_doing = false;

    if (pf::Animator* a = animator.get()) {
        const Params& p = params();
        a->setInt(p.doing, kAnimVehicle);
        a->setInt(p.condition, 2);
        a->setInt(p.place, seat->anim);
        a->setInt(p.door_direction, seat->direction);
    }
    if (auto* voice = audio_voice.get()) voice->setEnabled(false);
    // The body is placed by sitVehicleBlock from now on; physics must not move it at the same
    // time. goOutVehicleBlock and flyCarBlock undo this.
    if (auto* rb = getComponent<pf::Rigidbody>()) rb->isKinematic = true;
    // The body is carried at the seat; its capsule would push the vehicle it sits in.
    if (auto* capsule = getComponent<pf::CapsuleCollider>()) capsule->setEnabled(false);
    ActivateComponents(false);
    if (getComponent<sc_cop>()) enableNamed(*v, "sc_car_cop", true);

    // The player ends up at the wheel and alone in front: from seat 1 he slides over at once, and
    // from seat 0 he has the person in seat 1 thrown out 1 s later.
    if (player && vs->place.size() > 1 && vs->place[kSeatPassenger] && vs->place[kSeatPassenger]->man) {
        if (seat == vs->place[kSeatPassenger]) {
            ChangePlaceInsideVehicle(seat);
        } else if (seat == vs->place[0]) {
            static const pf::Op kDrop("DropManFromPassenger");
            invoke(kDrop, kDropPassengerAfterSeat);
        }
    }
}

void sc_man::sitVehicleBlock() {
    if (player) setActive(MoreGames.get(), false);
    const seat_state::Seat& seat = vehicle_place;
    if (!seat) return;
    // Copies the place point's position and rotation while the person is seated, so he follows the
    // vehicle without being attached to it.
    if (pf::Object* point = seat->place_point.get()) {
        transform().setPosition(point->transform().position());
        transform().setRotation(point->transform().rotation());
    }
    if (player)
        if (pf::Animator* a = animator.get(); a && a->getInt(params().door_direction) == -1)
            a->setInt(params().door_direction, 1);
    // Puts away a weapon picked during the ride. weapon_current is not written here, so it still
    // names the one to take up after getting out.
    if (sc_weapon* w = script_weapon.get(); w && w->weapon_index != 0) w->WeaponSelect(0);
}

// ---- sliding over and throwing people out ----

void sc_man::ChangePlaceInsideVehicle(const std::shared_ptr<ClassVehiclePlace>& seat) {
    sc_vehicle* vs = vehicle_sc.get();
    if (!vs || vs->place.size() < 2) return;
    const seat_state::Seat s0 = vs->place[0], s1 = vs->place[kSeatPassenger];
    if (!s0 || !s1) return;
    // Read before moveTo, which puts this person into seat 0 and would hide who was driving.
    sc_man* driver = s0->man ? s0->man->getComponent<sc_man>() : nullptr;
    if (driver == this) driver = nullptr;
    seat_state::moveTo(*this, s0);
    if (driver) throwOut(*driver, seat);
    // The wheel is now taken and closed to boarders, while the seat slid away from is open again.
    s0->can_use = false;
    s1->can_use = true;
}

void sc_man::PushAnotherDriverOut(const std::shared_ptr<ClassVehiclePlace>& seat) {
    // The seat this person has reserved but not yet taken, so its man can still be the one to be
    // thrown out.
    const seat_state::Seat mine = vehicle_place;
    sc_man* occupant = mine && mine->man ? mine->man->getComponent<sc_man>() : nullptr;
    if (occupant && occupant != this) throwOut(*occupant, seat);
    sc_vehicle* vs = vehicle_sc.get();
    const seat_state::Seat s1 = vs && vs->place.size() > 1 ? vs->place[kSeatPassenger] : nullptr;
    // The delay is 2 s, not 1, because the player still has to finish the clips and sit down.
    // place[0] can be read since s1 exists only with two or more seats.
    if (player && s1 && seat_state::occupiedByOther(s1, *this) && seat == vs->place[0]) {
        static const pf::Op kDrop("DropManFromPassenger");
        invoke(kDrop, kDropPassengerAfterPush);
    }
}

void sc_man::throwOut(sc_man& occupant, const std::shared_ptr<ClassVehiclePlace>& seat) {
    // In one's own car the door closes after a delay of 1; other cars keep the delay their door
    // has.
    if (seat && seat->door)
        openDoor(*seat, my_vehicle && vehicle == my_vehicle ? std::optional<float>(1.f) : std::nullopt);
    occupant.FlyCar();
    // One punishment is pending at a time. It comes 1 s later, and PunishByCops clears the flag.
    if (occupant.cop && !now_punished) {
        now_punished = true;
        static const pf::Op kPunish("PunishByCops");
        invoke(kPunish, kPunishDelay);
    }
}

void sc_man::DropManFromPassenger() {
    // Runs after a delay, so everything is looked up again: the player may have left the vehicle
    // or the passenger may have gone. A seat without a door keeps its passenger.
    sc_vehicle* vs = vehicle ? vehicle->getComponent<sc_vehicle>() : nullptr;
    if (!vs || vs->boat || vs->place.size() < 2) return;
    const seat_state::Seat s1 = vs->place[kSeatPassenger];
    if (!s1 || !s1->man || !s1->door) return;
    sc_man* passenger = s1->man->getComponent<sc_man>();
    if (!passenger || passenger == this) return;
    openDoor(*s1, vehicle == my_vehicle ? std::optional<float>(1.f) : std::nullopt);
    passenger->FlyCar();
}

void sc_man::MakePassenger() {
    // Read by StandUp, which moves a passenger to the right and others to the left.
    isPassenger = true;
}

// ---- getting out ----

void sc_man::showPanelsOnFoot() {
    if (!player) return;
    if (sc_player* ctl = player_sc.get()) {
        // Turned on directly as well, since switchDrivingCamera returns early on a pivot without a
        // driving rig.
        if (sc_camera* rig = ctl->script_cam.get()) rig->setEnabled(true);
        switchDrivingCamera(ctl, vehicle.get(), false);
        if (pf::Object* cam = ctl->camera_transform.get()) {
            cam->transform().setLocalPosition(kFootCameraPosition);
            cam->transform().setLocalRotation(pf::Quat::identity());
        }
    }
    if (sc_game* hub = game_sc.get()) {
        setActive(hub->CarInput.get(), false);
        setActive(hub->BoatInput.get(), false);
        setActive(hub->PlayerInput.get(), true);
    }
    setActive(back_camera_button.get(), false);
    setActive(back_camera_button2.get(), false);
}

void sc_man::GoOutVehicle() {
    // Only a seated person gets out: on foot, or still walking to a seat, there is nothing to leave.
    if (doing != doing_state::kSitVehicle || !vehicle || !vehicle_place) return;
    sc_vehicle* vs = vehicle->getComponent<sc_vehicle>();
    // A copy, so the seat stays at hand for the lines below whatever beginLeaving does with the
    // field.
    const seat_state::Seat seat = vehicle_place;
    can_doing = 3;
    seat_state::beginLeaving(*this, doing_state::kGoOutVehicle);

    bool jump = false;
    // Just the player jumps out, and not from a boat. At 6 m/s the speed is 21.6 km/h and he
    // jumps; at 5.5 m/s it is 19.8 and he climbs out.
    if (player && vs && !vs->boat)
        if (auto* rb = vehicle->getComponent<pf::Rigidbody>())
            jump = rb->getVelocity().length() * 3.6f > kJumpOutSpeed;
    if (pf::Animator* a = animator.get()) {
        const Params& p = params();
        a->setInt(p.doing, kAnimVehicle);
        a->setInt(p.car_out_type, jump ? 2 : 1);
        a->setInt(p.condition, 3);
        a->setInt(p.door_direction, seat->direction);
    }
    if (vs && vs->boat) {
        boatExit = true;
        grounded = false;
    }
    if (player) {
        showPanelsOnFoot();
        if (vs && vs->boat) {
            static const pf::Op kControlPlayer("ControlPlayer");
            vehicle->sendMessage(kControlPlayer, false);
        }
    }
    if (seat->door) openDoor(*seat, vehicle == my_vehicle ? std::optional<float>(1.f) : std::nullopt);
    enableNamed(*vehicle, "sc_car_cop", false);
    // The vehicle must not drive on with the last input, so the throttle is closed and the
    // controller stops taking commands.
    if (vs) vs->throttle = 0;
    seat->can_use = true;
    if (auto* controller = vehicle->getComponent<KelvoCarControllerV2>()) controller->canControl = false;
}

void sc_man::goOutVehicleBlock() {
    if (player) setActive(MoreGames.get(), true);
    auto* capsule = getComponent<pf::CapsuleCollider>();
    if (capsule) capsule->setEnabled(true);
    const seat_state::Seat seat = vehicle_place;
    // With no seat left there is no door to leave by, so the person returns straight to free
    // movement.
    if (!seat) {
        Move();
        return;
    }
    const bool jumping = anim_state.isName("out_car_jump");
    pf::Object* door = seat->door_point.get();
    // Climbing out is played at the door point, which moves with the vehicle. A jumper is not held
    // there, as he has to part from it.
    if (!jumping && door) {
        transform().setPosition(door->transform().position());
        transform().setRotation(door->transform().rotation());
    }
    // A jump or an open seat counts as out at once; a normal exit waits for 0.88 of its clip.
    const bool out = (anim_state.normalizedTime >= 0.88f && anim_state.isName("out_car_right")) || jumping ||
                     seat->anim == kOpenSeat;
    if (!out) return;

    if (pf::Animator* a = animator.get()) {
        a->setInt(params().doing, 0);
        a->setInt(params().condition, 0);
    }
    // Out of the seat standing still: no walk left over from the way in carries him off.
    direction = direction_temp = pf::Vec3::zero();
    speed = 0;
    // Both the current and the wanted heading take the present yaw, so the person does not turn
    // back to where he faced before boarding.
    rotation = rotation_temp = transform().eulerAngles().y;
    Move();
    if (capsule) capsule->setEnabled(true);
    if (auto* voice = audio_voice.get()) voice->setEnabled(true);
    if (auto* rb = getComponent<pf::Rigidbody>()) {
        // Physics takes the body back here. The speed is zeroed so that nothing gained in the
        // vehicle carries over.
        rb->isKinematic = false;
        rb->setVelocity(pf::Vec3::zero());
    }
    ActivateComponents(true);
    if (sc_weapon* w = script_weapon.get()) w->WeaponSelect(w->weapon_current);
    if (sc_vehicle* vs = vehicle ? vehicle->getComponent<sc_vehicle>() : nullptr) {
        const seat_state::Seat drive =
            vs->place_drive >= 0 && static_cast<size_t>(vs->place_drive) < vs->place.size()
                ? vs->place[static_cast<size_t>(vs->place_drive)]
                : nullptr;
        // A passenger who gets out leaves the engine running.
        if (seat == drive && vs->engine_work) vs->EngineStop();
    }
    const pf::Vec3 e = transform().eulerAngles();
    // The door point may be tilted with the vehicle; only the yaw is kept, so he stands upright.
    transform().setEulerAngles({0, e.y, 0});
    // The ray starts 1.5 m above the door point and reaches 8.5 m below it, putting the feet on
    // the ground beside a raised or sunken vehicle. Without a hit he stays where he is.
    if (door)
        if (auto* physics = pf::PhysicsWorld::of(world()))
            if (auto hit = physics->raycast(door->transform().position() + pf::Vec3{0, kGroundRayLift, 0},
                                            pf::Vec3::down(), kGroundRayLength))
                transform().setPosition(hit->point);
    // Last, because the engine and door steps above still need the vehicle and the seat.
    seat_state::leave(*this);
}

// ---- being thrown out ----

void sc_man::FlyCar() {
    const seat_state::Seat seat = vehicle_place;
    if (player) {
        // Player views and panels are put back before beginLeaving, while vehicle still names the
        // car whose camera was in use.
        if (sc_player* ctl = player_sc.get()) ctl->CameraCharacter();
        showPanelsOnFoot();
    }
    if (pf::Animator* a = animator.get()) {
        a->setInt(params().doing, kAnimThrown);
        a->setInt(params().condition, 0);
        if (seat) a->setInt(params().door_direction, seat->direction);
    }
    // A single step, not a speed that lasts: at a frame of 0.02 s it is 0.4 m.
    transform().translate(pf::Vec3::forward() * (kThrowSlide * world().time().deltaTime));
    if (sc_vehicle* vs = vehicle ? vehicle->getComponent<sc_vehicle>() : nullptr) vs->throttle = 0;
    can_doing = 3;
    seat_state::beginLeaving(*this, doing_state::kFlyCar);
}

void sc_man::flyCarBlock() {
    isKick = false;
    const seat_state::Seat seat = vehicle_place;
    if (seat)
        if (pf::Object* point = seat->place_point.get()) {
            // Holds the body at the seat while the clip plays, so the throw starts from the moving
            // vehicle.
            transform().setPosition(point->transform().position());
            transform().setRotation(point->transform().rotation());
        }
    if (anim_state.normalizedTime < 0.85f || !anim_state.isName("fly_car")) return;
    // The seat is given up before the body goes limp, so the ragdoll does not start while he still
    // holds it.
    seat_state::leave(*this);
    auto* rb = getComponent<pf::Rigidbody>();
    if (rb) {
        // A kinematic body ignores forces, so this has to precede addForce. The push follows the
        // root bone if there is one, as the clip has turned it away from the object.
        rb->isKinematic = false;
        const pf::Vec3 forward = bip ? bip->transform().forward() : transform().forward();
        rb->addForce(forward * kThrowForce);
    }
    RagDoll();
    // Matches no named state, so no block moves the limp body. The get-up scheduled by RagDoll
    // sets the next state about 3 s later.
    doing = "";
}

// ---- dying in a seat ----

void sc_man::DeathInCar() {
    // Reached by message from deathSequence. The claim on a seat is released, but the body is not
    // made limp here.
    seat_state::releaseClaim(*this);
    if (pf::Animator* a = animator.get()) a->setInt(params().condition, 4);
    if (pf::Object* v = vehicle.get()) {
        // A dead driver must not keep the car going, so the throttle and both vehicle AIs are
        // stopped.
        if (auto* vs = v->getComponent<sc_vehicle>()) vs->throttle = 0;
        enableNamed(*v, "sc_vehicle_bot", false);
        enableNamed(*v, "sc_car_cop", false);
    }
    // The components that collide, shoot or decide are removed for good, so this character cannot
    // be put back into play as he was.
    if (auto* c = getComponent<pf::CapsuleCollider>()) world().destroy(c);
    if (auto* c = getComponent<sc_weapon>()) world().destroy(c);
    if (auto* c = getComponent<sc_bot>()) world().destroy(c);
    if (auto* c = getComponent<sc_cop>()) world().destroy(c);
}

void sc_man::SendWheelsColliderTransform(pf::Ref<pf::Object> receiver) {
    // Does nothing without a car of one's own. The message name is matched as text, so its
    // spelling must agree with the receiver's.
    if (!receiver || !my_vehicle) return;
    static const pf::Op kReceive("ReciveWheelsColliderTransform");
    receiver->sendMessage(kReceive, my_vehicle);
}

}  // namespace city

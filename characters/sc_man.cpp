// Sections: registration; creation, start and destruction; the frame; ground probe and the movement
// step; commands (RotateTo, Run with its steering, Go, Move, MoveFalse, Idle); activities; footsteps;
// health, components and contacts; armour.
#include "characters/sc_man.h"

#include <algorithm>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "core/Functions.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

// Parameter names written every frame, hashed once.
struct Params {
    pf::AnimParam doing{"doing"}, condition{"condition"}, speed{"speed"}, run{"run"}, grounded{"grounded"},
        direction_x{"direction_x"}, direction_z{"direction_z"}, rotation_y{"rotation_y"};
};
// The static local is built on the first call and shared by every person after that, so no name is
// hashed while the program is still starting up.
const Params& params() {
    static const Params p;
    return p;
}

}  // namespace

// The fields become loadable by name and the PF_OP entries callable by name; Doing relies on this
// when it schedules "DoingFalse". The members hit, anim_state and body_ stay out because start and
// the frame fill them again at run time.
void sc_man::reflect(pf::TypeBuilder<sc_man>& t) {
    t.PF_FIELD(animator)
        .PF_FIELD(game_sc)
        .PF_FIELD(player_sc)
        .PF_FIELD(vehicle_sc)
        .PF_FIELD(script_weapon)
        .PF_FIELD(man)
        .PF_FIELD(ws_index)
        .PF_FIELD(money)
        .PF_FIELD(speed_walk)
        .PF_FIELD(swim_centr)
        .PF_FIELD(armor_ob)
        .PF_FIELD(parachute_ob)
        .PF_FIELD(kick)
        .PF_FIELD(isKick)
        .PF_FIELD(isPassenger)
        .PF_FIELD(team)
        .PF_FIELD(max_health)
        .PF_FIELD(health)
        .PF_FIELD(health_100)
        .PF_FIELD(max_armor)
        .PF_FIELD(armor)
        .PF_FIELD(image)
        .PF_FIELD(doing)
        .PF_FIELD(can_doing)
        .PF_FIELD(fire)
        .PF_FIELD(other_doing)
        .PF_FIELD(player)
        .PF_FIELD(death)
        .PF_FIELD(cop)
        .PF_FIELD(dellete)
        .PF_FIELD(invoke_damage)
        .PF_FIELD(danger)
        .PF_FIELD(wanted_score)
        .PF_FIELD(speed_max)
        .PF_FIELD(danger_timer)
        .PF_FIELD(danger_timer_max)
        .PF_FIELD(timer_dangar_access)
        .PF_FIELD(vehicle_place)
        .PF_FIELD(my_vehicle_place)
        .PF_FIELD(vehicle)
        .PF_FIELD(my_vehicle)
        .PF_FIELD(bip_target)
        .PF_FIELD(bip)
        .PF_FIELD(bip_collider)
        .PF_FIELD(killer)
        .PF_FIELD(place_death)
        .PF_FIELD(hand_r)
        .PF_FIELD(enemy)
        .PF_FIELD(parachute)
        .PF_FIELD(back_camera_button)
        .PF_FIELD(back_camera_button2)
        .PF_FIELD(speed)
        .PF_FIELD(speed_temp)
        .PF_FIELD(rotation_speed)
        .PF_FIELD(condition)
        .PF_FIELD(rotation_y)
        .PF_FIELD(rotation)
        .PF_FIELD(rotation_temp)
        .PF_FIELD(direction)
        .PF_FIELD(direction_temp)
        .PF_FIELD(jump_timer)
        .PF_FIELD(audio_source)
        .PF_FIELD(audio_voice)
        .PF_FIELD(step_timer)
        .PF_FIELD(fall_timer)
        .PF_FIELD(angle)
        .PF_FIELD(doing_angle)
        .PF_FIELD(doing_position)
        .PF_FIELD(rhand_object)
        .PF_FIELD(kick_hit)
        .PF_FIELD(swim_particle)
        .PF_FIELD(rag_doll)
        .PF_FIELD(engine_start)
        .PF_FIELD(open_parachute)
        .PF_FIELD(now_punished)
        .PF_FIELD(_HPTimer)
        .PF_FIELD(grounded)
        .PF_FIELD(runing)
        .PF_FIELD(collision)
        .PF_FIELD(run)
        .PF_FIELD(go_to_car)
        .PF_FIELD(at_the_roof)
        .PF_FIELD(TimeForHPRecovery)
        .PF_FIELD(doing_timer)
        .PF_FIELD(boatExit)
        .PF_FIELD(DelayClosingDoorJs)
        .PF_FIELD(_ragDoll)
        .PF_FIELD(distance_percent)
        .PF_FIELD(MoreGames)
        .PF_FIELD(timeBoatExit)
        .PF_OP(AddHP)
        .PF_OP(Idle)
        .PF_OP(Kick)
        .PF_OP(FightFalse)
        .PF_OP(Move)
        .PF_OP(MoveFalse)
        .PF_OP(DoingFalse)
        .PF_OP(PlaySoundStep)
        .PF_OP(ActivateComponents)
        .PF_OP(Danger)
        .PF_OP(InvokeDamage)
        .PF_OP(AddWantedScore)
        .PF_OP(PunishByCops)
        .PF_OP(RagDoll)
        .PF_OP(StandUp)
        .PF_OP(Generate_Drop)
        .PF_OP(CreateMoney)
        .PF_OP(CreateWeapon)
        .PF_OP(CreateHealth)
        .PF_OP(CreateArmor)
        .PF_OP(GiveArmor)
        .PF_OP(VoiceDeath)
        .PF_OP(VoiceBandDeath)
        .PF_OP(InvokeDestroy)
        .PF_OP(MakePassenger)
        .PF_OP(SetDoingGoToVehicle)
        .PF_OP(SitMyVehicle)
        .PF_OP(DropManFromPassenger)
        .PF_OP(GoOutVehicle)
        .PF_OP(FlyCar)
        .PF_OP(DeathInCar)
        .PF_OP(SendWheelsColliderTransform)
        .PF_OP(Jump)
        .PF_OP(Swim)
        .PF_OP(CreateSwimParticle)
        .PF_OP(GiveParachute)
        .PF_OP(OpenParachute);
}

// A hub assigned in the scene wins; the search only fills an empty reference. It happens here so
// that start can already read the hub.
void sc_man::awake() {
    _ragDoll = getComponent<sc_RagDoll1>();
    if (!game_sc) game_sc = sc_game::find(world());
}

// Answers false when the world has no scene manager, so such a world runs people as in normal
// play.
bool sc_man::inMainMenu() const {
    auto* scenes = pf::SceneManager::of(world());
    return scenes && scenes->activeSceneName() == "MainMenu";
}

void sc_man::start() {
    script_weapon = getComponent<sc_weapon>();
    // The menu's characters are scenery: they neither register nor animate.
    if (inMainMenu()) return;

    sc_game* hub = game_sc.get();
    if (hub) {
        // Buttons set in the scene are kept; the hub's only fill the gaps.
        if (!back_camera_button) back_camera_button = hub->BackCameraButton;
        if (!back_camera_button2) back_camera_button2 = hub->BackCameraButton2;
    }
    // The three bones form a chain, each searched below the one before. If "Root_int" is missing,
    // the two below it stay unset unless the scene assigned them.
    if (!bip)
        if (pf::Transform* t = transform().find("Root_int")) bip = &t->object();
    if (!bip_collider && bip)
        if (pf::Transform* t = bip->transform().find("Body_int")) bip_collider = &t->object();
    if (!bip_target && bip_collider)
        if (pf::Transform* t = bip_collider->transform().find("Spine_int")) bip_target = &t->object();

    if (auto* a = getComponent<pf::Animator>()) animator = a;
    // The voice source is the one the template carries; footsteps get a source of their own.
    audio_voice = getComponent<pf::AudioSource>();
    // Must come after the voice lookup: on a person whose template has no source, that lookup
    // would otherwise return this new one, and voice and footsteps would share it.
    pf::AudioSource* steps = object().addComponent<pf::AudioSource>();
    // Holds only until the first update, which rewrites the volume every frame as 0.4 times
    // distance_percent.
    steps->setVolume(0.4f);
    audio_source = steps;

    if (hub)
        hub->man.push_back(gameObject());
    else
        pf::logOnce(pf::LogLevel::Warning, "sc_man:nohub",
                    "sc_man: no hub \"Game\"; the person is not registered");

    body_ = getComponent<pf::Rigidbody>();
    if (pf::Rigidbody* rb = body_.get()) {
        // The centre of mass is brought into the person's own frame, where x and z are kept and
        // only the height is fixed at 1.3, whatever the colliders would give.
        pf::Vec3 c = transform().inverseTransformPoint(rb->worldCenterOfMass());
        rb->setCenterOfMass({c.x, 1.3f, c.z});
    }

    // A scene may seat people in a vehicle: the one in seat 1 rides as a passenger.
    if (pf::Object* v = vehicle.get()) {
        if (auto* vs = v->getComponent<sc_vehicle>()) {
            // Seat 1 exists only from two seats up, so a single-seat vehicle skips the passenger
            // step.
            if (vs->place.size() >= 2) {
                auto* seat = at(vs->place, 1, "vehicle seats");
                if (seat && *seat)
                    if (pf::Object* occupant = (*seat)->man.get())
                        if (auto* m = occupant->getComponent<sc_man>()) m->MakePassenger();
            }
        }
    }
    // Someone the scene seats takes the seat as spawned drivers do: body carried, animator seated.
    if (doing == doing_state::kSitVehicle && vehicle && vehicle_place)
        SitVehicle(vehicle.get(), vehicle_place, true);
}

// Undoes the registration made in start, so the hub's list keeps no entry for a destroyed person.
// Menu characters were never added, and for them nothing is found.
void sc_man::onDestroy() {
    sc_game* hub = game_sc.get();
    if (!hub) return;
    pf::Ref<pf::Object> self = gameObject();
    auto& list = hub->man;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const pf::Ref<pf::Object>& r) { return r.same(self); }),
        list.end());
}

void sc_man::update() {
    const float dt = world().time().deltaTime;
    // For the first 3 seconds after boatExit is set, groundProbe reports no ground; this countdown
    // gives the person the ground back.
    if (boatExit) {
        timeBoatExit += dt;
        if (timeBoatExit >= 3) {
            boatExit = false;
            timeBoatExit = 0;
        }
    }
    if (auto* s = audio_source.get()) s->setVolume(0.4f * distance_percent);
    if (inMainMenu()) return;

    // The dead regain nothing (their timer still runs).
    _HPTimer += dt;
    // Only a recovery resets the timer. With a TimeForHPRecovery of 5, the player gains 2 points
    // on the first frame past 5 seconds, then waits again; people other than the player never
    // recover here.
    if (_HPTimer > TimeForHPRecovery && player && !death) {
        _HPTimer = 0;
        AddHP(2);
    }
    if (player && world().developerMode && world().input().getKeyDown(pf::Key::Q))
        Damage(50, 1, pf::Vec3::zero(), pf::Vec3::zero(), nullptr);

    // The product is widened before multiplying so that a large health value cannot overflow. The
    // division drops the fraction: 50 of 150 gives 33. A max_health of 0 gives 0 instead of a
    // division by zero.
    health_100 = max_health > 0 ? static_cast<int>(static_cast<long long>(health) * 100 / max_health) : 0;
    // Captured before the state blocks, so all of them see the same animator state within one
    // frame.
    if (auto* a = animator.get()) anim_state = a->currentState(0);

    // The probe runs before fall detection and the state blocks, which therefore work with this
    // frame's grounded and fall_timer, not the last frame's.
    escapeTimer();
    groundProbe();
    // The probe reaches 0.2 m below the feet and so still finds ground just after take-off. During
    // a jump the animator's parameter is therefore not written here, though the field itself is.
    if (doing != doing_state::kJump)
        if (auto* a = animator.get()) a->setBool(params().grounded, grounded);
    fallDetection();
    // Water, a knock-down or a seat can end a glide as well as the ground: the canopy goes in every case.
    if (open_parachute && doing != doing_state::kParachute) closeParachute();

    // A dead body is the ragdoll's: no state block and no movement may animate it again.
    if (death) return;
    // One block at most runs per frame: when a block changes the state, the new state's block
    // waits for the next frame. "idle" and "null" match none.
    if (doing == doing_state::kStandUp)
        standUpBlock();
    else if (doing == doing_state::kFlyCar)
        flyCarBlock();
    else if (doing == doing_state::kGoToVehicle)
        goToVehicleBlock();
    else if (doing == doing_state::kGoOutVehicle)
        goOutVehicleBlock();
    else if (doing == doing_state::kSitVehicle)
        sitVehicleBlock();
    else if (doing == doing_state::kSwim)
        swimBlock();
    else if (doing == doing_state::kJump)
        jumpBlock();
    else if (doing == doing_state::kFall)
        fallBlock();
    else if (doing == doing_state::kParachute)
        parachuteBlock();
    else if (doing == doing_state::kFight)
        fightBlock();
    else if (doing == doing_state::kActivity)
        doingBlock();

    // Tested after the blocks, so a block that starts or stops movement takes effect in the same
    // frame.
    if (run) movementStep();
}

// Casts from 1 m above the feet, so feet slightly sunk into the floor still find it. It sets
// grounded and hit, which PlaySoundStep reads for the material, and each frame on the ground
// resets fall_timer.
void sc_man::groundProbe() {
    if (boatExit) {
        grounded = false;
        return;
    }
    auto* physics = pf::PhysicsWorld::of(world());
    if (!physics) {
        // Without this the footsteps would go on using the material of the last ground found.
        hit.reset();
        grounded = false;
        return;
    }
    // Ground counts up to 0.2 m below the feet.
    hit = physics->raycast(transform().position() + pf::Vec3{0, 1, 0}, pf::Vec3::down(), 1.2f);
    if (hit) {
        grounded = true;
        fall_timer = 0;
    } else {
        grounded = false;
    }
}

// Runs each frame while run is set and turns the last Run command into velocity, heading,
// footsteps and animator values. Without a fresh Run the direction fades and the step ends itself
// through MoveFalse.
void sc_man::movementStep() {
    const float dt = world().time().deltaTime;
    kick.clear();
    isKick = false;
    // In the air the body keeps its velocity and heading, and direction_temp is not cleared, so
    // the last command waits for the landing.
    if (!grounded) return;

    step_timer += dt;
    // A step every 0.6 s at speed 1, every 0.3 s at speed 2; none while standing (speed 0 gives infinity).
    if (step_timer > 0.15f / (speed * 0.25f)) {
        step_timer = 0;
        PlaySoundStep();
    }

    if (pf::Rigidbody* rb = body_.get()) {
        // A forward direction of length 1 at speed 2 with speed_walk 2 gives a velocity of 4 along
        // the person's facing. The body's own vertical velocity is written back, otherwise gravity
        // would be cancelled every frame.
        pf::Vec3 v = transform().transformDirection(direction) * speed * static_cast<float>(speed_walk);
        rb->setVelocity({v.x, rb->getVelocity().y, v.z});
    }
    RotateTo(rotation_temp + angle);

    // Closes a share of the gap each frame: at 0.02 s per frame that is a fifth, so from 0 towards
    // 1 the values run 0.2, 0.36, 0.488.
    direction = pf::lerp(direction, direction_temp, 10 * dt);
    speed = pf::lerp(speed, static_cast<float>(speed_temp), 10 * dt);

    const Params& p = params();
    pf::Animator* a = animator.get();
    if (a) {
        // RoundToHalf multiplies by 5, so the animator receives 1 for a direction component of 0.2
        // and 5 for a full one.
        a->setFloat(p.direction_x, RoundToHalf(direction.x));
        a->setFloat(p.direction_z, RoundToHalf(direction.z));
        a->setFloat(p.speed, speed);
        // Feeds the animator the difference between the body's real yaw and the slower-moving
        // rotation, which opens up during a turn and shrinks after it.
        a->setFloat(p.rotation_y, -Functions::AngleSingle180(transform().eulerAngles().y - rotation));
    }
    // Follows the commanded yaw at rate 5, against the default rotation_speed of 10 for the body.
    // Going through quaternions avoids interpolating the raw degrees across the step from 360 to
    // 0.
    rotation = pf::slerp(pf::Quat::euler(0, rotation, 0), pf::Quat::euler(0, rotation_temp, 0), 5 * dt)
                   .eulerAngles()
                   .y;

    // The player always moves at the running level.
    const bool fast = runing || player;
    // With speed_max 1 the target is 1 walking and 2 running. The speed above is blended towards
    // it from the next step on.
    speed_temp = fast ? speed_max + 1 : speed_max;
    if (a) a->setBool(p.run, fast);

    // After the last Run, at 0.02 s per frame, a direction of length 1 shrinks by a fifth each
    // step and falls below 0.1 on the eleventh. A person walking to a vehicle is exempt, so a
    // pause in the commands does not end the approach.
    if (direction.length() < 0.1f && doing != doing_state::kGoToVehicle) {
        MoveFalse();
        Idle();
    }
    // Each command counts for one step only; a controller must call Run every frame to keep the
    // person moving.
    direction_temp = pf::Vec3::zero();
}

// Turns part of the way per call: with rotation_speed 10 and a 0.02 s frame, a fifth of the
// remaining angle. Only the yaw is taken over; pitch and roll are written back unchanged.
void sc_man::RotateTo(float yaw) {
    pf::Vec3 e = transform().eulerAngles();
    pf::Quat q = pf::slerp(transform().rotation(), pf::Quat::euler(0, yaw, 0),
                           static_cast<float>(rotation_speed) * world().time().deltaTime);
    transform().setEulerAngles({e.x, q.eulerAngles().y, e.z});
}

// Gives nothing both for a miss and for a world without physics, so the steering then treats the
// way as free.
std::optional<pf::RaycastHit> sc_man::castLocal(pf::Vec3 origin, pf::Vec3 localDirection, float length) {
    auto* physics = pf::PhysicsWorld::of(world());
    if (!physics) return std::nullopt;
    return physics->raycast(origin, transform().transformDirection(localDirection), length);
}

// Adds to angle, the offset movementStep puts on top of the commanded yaw. The result lasts only
// when Run was called with steer, since Run otherwise sets angle to 0 right afterwards.
void sc_man::obstacleSteering() {
    const pf::Vec3 origin = transform().position() + pf::Vec3{0, 0.05f, 0};
    // The ray to the front right, just above the floor, decides whether the sides are tested at
    // all; when it is clear, angle stays as it was.
    if (!castLocal(origin, {1, 0.1f, 1}, 1)) return;
    if (castLocal(origin, pf::Vec3::right(), 0.5f)) angle -= 45;
    // Starting from 0, an obstacle on the right alone gives -45 and then -40 after the easing, one
    // on the left alone gives 45, and both together cancel to 0.
    if (castLocal(origin, pf::Vec3::left(), 0.5f))
        angle += 45;
    else
        angle = pf::moveTowards(angle, 0, 5);
}

// Tests chest-high rays sloping down to the front right, then the front left. With both blocked
// the right one decides, so the offset falls by 10. A clear way takes 5 off per call: an offset of
// 30 is gone after six.
void sc_man::steerCasts() {
    const pf::Vec3 origin = transform().position() + pf::Vec3{0, 1, 0};
    auto blocking = [](const std::optional<pf::RaycastHit>& h) {
        // Doors swing out of the way; steering around them would send people off their path.
        return h && h->transform && !h->transform->object().compareTag("door");
    };
    if (blocking(castLocal(origin, {1, -0.5f, 1}, 0.7f)))
        angle -= 10;
    else if (blocking(castLocal(origin, {-1, -0.5f, 1}, 0.7f)))
        angle += 10;
    else
        angle = pf::moveTowards(angle, 0, 5);
}

// Leaves doing untouched, so a person can run while its state is still "idle"; the run flag is
// what makes update move it.
void sc_man::Run(pf::Vec3 dir, float yaw, bool steer) {
    isKick = false;
    // Idle (0) and movement (1) accept the command. An activity holds 2 and is not interrupted.
    if (can_doing <= 1) {
        if (doing == doing_state::kFight) FightFalse();
        can_doing = 1;
        if (auto* a = animator.get()) a->setInt(params().doing, 0);
        if (!player) obstacleSteering();
        if (steer)
            steerCasts();
        else
            angle = 0;
        run = true;
    }
    // Kept even when refused: the next movement step takes them up.
    rotation_temp = yaw;
    direction_temp = dir;
}

// Only turns the person towards the yaw; the direction and speed arguments have no effect.
void sc_man::Go(pf::Vec3, float yaw, float) {
    isKick = false;
    RotateTo(yaw);
}

void sc_man::Move() {
    other_doing = false;
    can_doing = 1;
    seat_state::releaseClaim(*this);
    if (auto* a = animator.get()) a->setInt(params().doing, 0);
    doing = doing_state::kMove;
    // Comes after doing is set to "null", which would otherwise overwrite any state the resumed
    // approach chooses.
    if (!player && go_to_car) resumeVehicleApproach();
    run = true;
    // Back from limp to animated; never for the dead, whose body stays the ragdoll's.
    if (death) return;
    auto* capsule = getComponent<pf::CapsuleCollider>();
    auto* rb = getComponent<pf::Rigidbody>();
    // Limpness is read from the body itself: a disabled capsule or a kinematic rigidbody. An
    // upright person passes by without touching the ragdoll switch.
    if ((capsule && !capsule->enabled()) || (rb && rb->isKinematic)) {
        if (auto* r = _ragDoll.get()) r->ActiveRagDoll(false);
        if (capsule) capsule->setEnabled(true);
    }
}

// The animator's movement values must be zeroed here, because movementStep, which normally writes
// them, no longer runs once run is false.
void sc_man::MoveFalse() {
    other_doing = false;
    can_doing = 1;
    if (auto* a = animator.get()) {
        const Params& p = params();
        a->setInt(p.doing, 0);
        a->setFloat(p.speed, 0);
        a->setBool(p.run, false);
        a->setFloat(p.direction_x, 0);
        a->setFloat(p.direction_z, 0);
    }
    run = false;
    speed = 0;
    runing = false;
    doing = doing_state::kIdle;
    // Lowers can_doing from the 1 set above to 0, so after a stop the person takes any command.
    Idle();
}

// Resets state and priority but not speed or the animator's movement values; a moving person is
// stopped with MoveFalse instead.
void sc_man::Idle() {
    if (auto* a = animator.get()) {
        a->setInt(params().doing, 0);
        a->setInt(params().condition, 0);
    }
    other_doing = false;
    run = false;
    can_doing = 0;
    doing = doing_state::kIdle;
}

void sc_man::Doing(int index, float seconds, pf::Vec3 angles, pf::Vec3 position) {
    // Must come first: it ends in Idle, which would wipe the state, the priority and the
    // animator's condition set below.
    MoveFalse();
    condition = index;
    doing_angle = angles;
    doing_position = position;
    can_doing = 2;
    doing = doing_state::kActivity;
    if (auto* a = animator.get()) {
        a->setInt(params().doing, 7);
        a->setInt(params().condition, index);
    }
    if (index == 5)
        takeProp(3);
    else if (index == 4)
        takeProp(world().random().range(0, 2));
    static const pf::Op kDoingFalse("DoingFalse");
    // The activity ends by itself after the given seconds, when DoingFalse removes the prop and
    // returns the person to idle.
    invoke(kDoingFalse, seconds);
}

void sc_man::takeProp(int entry) {
    sc_game* hub = game_sc.get();
    pf::Object* hand = hand_r.get();
    if (!hub || !hand) {
        pf::logOnce(pf::LogLevel::Warning, "sc_man:prop",
                    "sc_man: no hub or right hand for an activity prop");
        return;
    }
    pf::TemplateRef* t = at(hub->object, entry, "sc_game.object");
    if (!t || !*t) return;
    pf::InstantiateArgs args;
    args.position = hand->transform().position();
    args.rotation = hand->transform().rotation();
    pf::Object* prop = pf::instantiate(world(), *t->get(), args);
    if (!prop) return;
    prop->transform().setParent(&hand->transform(), true);
    // Remembered so that DoingFalse can destroy the prop when the activity ends.
    rhand_object = prop;
}

void sc_man::doingBlock() {
    isKick = false;
    // Only activity 4 is tied to a spot; the others play where the person stands.
    if (condition != 4) return;
    const float dt = world().time().deltaTime;
    RotateTo(doing_angle.y);
    pf::Vec3 p = transform().position();
    // Slides the person towards the spot, a fifth of the remaining way per 0.02 s frame. The
    // target takes the person's own height, so it never sinks or lifts.
    transform().setPosition(pf::lerp(p, pf::Vec3{doing_position.x, p.y, doing_position.z}, 10 * dt));
}

void sc_man::DoingFalse() {
    if (pf::Object* prop = rhand_object.get()) world().destroy(prop);
    rhand_object = nullptr;
    Idle();
}

void sc_man::PlaySoundStep() {
    if (player) return;
    sc_game* hub = game_sc.get();
    pf::AudioSource* source = audio_source.get();
    if (!hub || !source) return;
    std::vector<pf::AudioClipRef>* set = &hub->sound_step_default;
    const char* what = "sc_game.sound_step_default";
    // Terrain keeps the default steps whatever its material.
    pf::Collider* ground = hit ? hit->collider.get() : nullptr;
    if (ground && ground->kind() != pf::ColliderKind::Terrain) {
        // The names must match exactly, " (Instance)" included; any other material keeps the
        // default steps.
        const std::string m = ground->materialName();
        if (m == "Metal (Instance)") {
            set = &hub->sound_step_metal;
            what = "sc_game.sound_step_metal";
        } else if (m == "Wood (Instance)") {
            set = &hub->sound_step_wood;
            what = "sc_game.sound_step_wood";
        } else if (m == "Water (Instance)") {
            set = &hub->sound_step_water;
            what = "sc_game.sound_step_water";
        }
    }
    const int n = static_cast<int>(set->size());
    pf::AudioClipRef* clip = at(*set, world().random().range(0, n), what);
    if (!clip || !*clip) return;
    source->clip = *clip;
    source->play();
}

// Caps at max_health: 99 plus 2 gives 100 when the maximum is 100.
void sc_man::AddHP(int amount) {
    health = std::min(health + amount, max_health);
}

// Components the person lacks are skipped, so one call serves every kind of person. This component
// itself stays enabled.
void sc_man::ActivateComponents(bool on) {
    if (auto* c = getComponent<sc_weapon>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_bot>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_cop>()) c->setEnabled(on);
    if (auto* c = getComponent<sc_band>()) c->setEnabled(on);
}

void sc_man::onCollisionStay(const pf::Collision& c) {
    // For a person standing at height 10, a contact at 10.1 counts as underfoot, while one at
    // 10.5, such as a wall, does not.
    const float feet = transform().position().y + 0.2f;
    for (const pf::ContactPoint& p : c.contacts)
        if (p.point.y < feet) {
            collision = true;
            return;
        }
}

void sc_man::onCollisionExit(const pf::Collision&) {
    // Leaving any collider clears the flag, even a wall while the feet still touch the floor; the
    // next onCollisionStay with a low contact sets it again.
    collision = false;
}

void sc_man::GiveArmor(int amount) {
    max_armor = 1000;
    // Replaces the armour instead of adding to it: giving 100 to someone with 300 leaves 100. For
    // the player the same amount is also stored in the preferences.
    armor = amount;
    if (player) world().prefs().setInt("armor2", amount);
    if (armor_ob) armor_ob->setActive(true);
}

}  // namespace city

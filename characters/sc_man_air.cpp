// Off the ground: the jump, swimming and the parachute, with their commands and state blocks. Each ends
// through Move once the ground probe finds ground again (falls are in sc_man_damage.cpp).
#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/anim/legacy_animation.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/rigidbody.h"
#include "player/sc_player.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr float kJumpForce = 6000;        // newtons per unit of the jump vector (2 up, the run ahead)
constexpr float kJumpLanding = 0.1f;      // seconds in the air before ground ends a jump
constexpr float kJumpLongest = 1;         // seconds: a jump still in the air becomes free movement
constexpr float kStillDirection = 0.05f;  // below this length the swimmer or glider is braked
constexpr float kBrake = 100;             // newtons per m/s of horizontal speed
constexpr float kSwimStroke = 5000;       // newtons at a full stroke
constexpr double kSplashEvery = 0.2;      // seconds between a moving swimmer's splashes
constexpr float kGlidePush = 10000;       // newtons at a full push under the canopy
constexpr float kGlideSink = 5000;        // newtons, downward, all through the glide
constexpr float kCanopyDrag = 2;          // 1/s
constexpr int kParachuteCamera = 3;       // the player controller's on-foot camera modes
constexpr int kWalkingCamera = 0;

struct Params {
    pf::AnimParam doing{"doing"}, grounded{"grounded"}, jump{"jump"}, direction_x{"direction_x"},
        direction_z{"direction_z"};
};
const Params& params() {
    static const Params p;
    return p;
}

// Bare hands in the water and under the canopy.
void unarm(sc_weapon* weapons) {
    if (weapons && weapons->weapon_index != 0) weapons->WeaponSelect(0);
}

}  // namespace

void sc_man::Jump() {
    isKick = false;
    if (!grounded || doing == doing_state::kJump || can_doing > 2) return;
    if (doing == doing_state::kFight) FightFalse();
    can_doing = 2;
    run = false;
    pf::Animator* a = animator.get();
    if (a) a->setInt(params().doing, 2);
    jump_timer = 0;
    doing = doing_state::kJump;
    if (pf::Rigidbody* rb = body_.get())
        rb->addForce((pf::Vec3{0, 2, 0} + transform().transformDirection(direction_temp) * (speed / 5)) *
                     kJumpForce);
    // The frame does not write "grounded" while jumping: the jump clears it here.
    if (a) a->setBool(params().grounded, false);
}

void sc_man::jumpBlock() {
    jump_timer += world().time().deltaTime;
    pf::Animator* a = animator.get();
    if (jump_timer > kJumpLongest) {
        Move();
        jump_timer = 0;
        if (a) a->setBool(params().jump, false);
    }
    if (grounded && jump_timer > kJumpLanding) {
        Move();
        if (a) {
            a->setBool(params().jump, false);
            a->setBool(params().grounded, true);
        }
        if (auto* steps = audio_source.get(); steps && !steps->isPlaying() && !player) PlaySoundStep();
    }
}

void sc_man::Swim() {
    if (grounded) return;
    if (pf::Rigidbody* rb = body_.get()) {
        const pf::Vec3 c = transform().inverseTransformPoint(rb->worldCenterOfMass());
        rb->setCenterOfMass({c.x, swim_centr, c.z});
    }
    can_doing = 3;
    doing = doing_state::kSwim;
    if (auto* a = animator.get()) a->setInt(params().doing, 8);
}

void sc_man::swimBlock() {
    const float dt = world().time().deltaTime;
    unarm(script_weapon.get());
    RotateTo(rotation_temp);
    direction = pf::lerp(direction, direction_temp, 2 * dt);
    if (auto* a = animator.get()) {
        a->setFloat(params().direction_x, RoundToHalf(direction.x));
        a->setFloat(params().direction_z, RoundToHalf(direction.z));
    }
    rotation = pf::slerp(pf::Quat::euler(0, rotation, 0), pf::Quat::euler(0, rotation_temp, 0), 5 * dt)
                   .eulerAngles()
                   .y;
    pf::Rigidbody* rb = body_.get();
    pf::Vec3 force;
    if (direction.length() <= kStillDirection) {
        if (rb) force = -pf::Vec3{rb->velocity.x, 0, rb->velocity.z} * kBrake;
    } else {
        if (!swim_particle) {
            static const pf::Op kCreateSwimParticle("CreateSwimParticle");
            invoke(kCreateSwimParticle, kSplashEvery);
            swim_particle = true;
        }
        force = transform().transformDirection(direction) * kSwimStroke;
    }
    if (rb) rb->addForce(force);
    direction_temp = pf::Vec3::zero();
    if (grounded) Move();
}

void sc_man::CreateSwimParticle() {
    swim_particle = false;
    sc_game* hub = game_sc.get();
    auto* audio = pf::AudioSystem::of(world());
    if (!hub || !audio) return;
    const int n = static_cast<int>(hub->sound_step_water.size());
    const pf::AudioClipRef* clip =
        at(hub->sound_step_water, world().random().range(0, n), "sc_game.sound_step_water");
    if (clip && *clip) audio->playClipAtPoint(*clip, transform().position(), 1);
}

void sc_man::GiveParachute() {
    pf::log(pf::LogLevel::Debug, "try to give parashute");
    if (parachute) {
        pf::log(pf::LogLevel::Debug, "you already have parashute");
        return;
    }
    if (player) world().prefs().setInt("parachute2", 1);
    if (parachute_ob) {
        parachute_ob->setActive(true);
        parachute = parachute_ob;
    }
}

void sc_man::OpenParachute() {
    pf::Object* chute = parachute.get();
    if (!chute || open_parachute) return;
    if (player) world().prefs().setInt("parachute2", 0);
    if (sc_weapon* w = script_weapon.get()) w->WeaponSelect(0);
    if (chute->transform().childCount() > 0)
        if (auto* unfold = chute->transform().child(0)->object().getComponent<pf::LegacyAnimation>())
            unfold->play();
    if (sc_player* ps = player_sc.get()) ps->NextCamera(kParachuteCamera);
    if (sc_game* hub = game_sc.get(); hub && hub->sound_parachute) {
        // One source on the canopy serves every opening.
        pf::AudioSource* source = chute->getComponent<pf::AudioSource>();
        if (!source) source = chute->addComponent<pf::AudioSource>();
        source->clip = hub->sound_parachute;
        source->play();
    }
    if (pf::Rigidbody* rb = body_.get()) rb->drag = kCanopyDrag;
    can_doing = 3;
    doing = doing_state::kParachute;
    if (auto* a = animator.get()) a->setInt(params().doing, 15);
    open_parachute = true;
}

void sc_man::parachuteBlock() {
    isKick = false;
    RotateTo(rotation_temp);
    direction = pf::lerp(direction, direction_temp, 2 * world().time().deltaTime);
    pf::Rigidbody* rb = body_.get();
    if (rb) {
        if (direction.length() <= kStillDirection)
            rb->addForce(-pf::Vec3{rb->velocity.x, 0, rb->velocity.z} * kBrake);
        else
            rb->addForce(transform().transformDirection(direction) * kGlidePush);
    }
    direction_temp = pf::Vec3::zero();
    if (rb) rb->addForce(pf::Vec3::down() * kGlideSink);
    if (!grounded) return;
    fall_timer = 0;
    Move();
    closeParachute();
    if (auto* steps = audio_source.get(); steps && !steps->isPlaying()) PlaySoundStep();
}

void sc_man::closeParachute() {
    if (sc_player* ps = player_sc.get()) ps->NextCamera(kWalkingCamera);
    if (pf::Object* chute = parachute_ob.get()) chute->setActive(false);
    parachute = nullptr;
    if (pf::Rigidbody* rb = body_.get()) rb->drag = 0;
    open_parachute = false;
}

}  // namespace city

// The car's looping and one-shot sounds, and its collision handling (crash sound, sparks, dents).
#include <cmath>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoCreateAudioSource.h"
#include "platform/audio/audio_source.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/world.h"

namespace city {
namespace {

// Hitting an object on this layer makes no crash sound, but it can still dent the car.
constexpr int kNoCrashSoundLayer = 12;

}  // namespace

void KelvoCarControllerV2::SoundsInitialize() {
    // The holder child is optional; without it the sources hang directly under the car's own
    // object.
    pf::Transform* holder = transform().find("All Audio Sources");
    pf::Object& owner = holder ? holder->object() : object();
    // Loops start silent and play from the first frame; Sounds() raises their volumes.
    auto loop = [&](const char* name, const pf::AudioClipRef& clip) {
        // The flags mean looping, started at once and never removed. Volume changes alone then
        // control what is heard, with no need to restart a loop.
        return pf::Ref<pf::AudioSource>(
            KelvoCreateAudioSource::NewAudioSource(owner, name, 5, 0, clip, true, true, false));
    };
    engineSoundOn = loop("Engine Sound On AudioSource", engineClipOn);
    engineSoundOff = loop("Engine Sound Off AudioSource", engineClipOff);
    skidSound = loop("Skid Sound AudioSource", asphaltSkidClip);
    windSound = loop("Wind Sound AudioSource", windClip);
    brakeSound = loop("Brake Sound AudioSource", brakeClip);
}

void KelvoCarControllerV2::Sounds() {
    // In reverse the brake pedal acts as the throttle, so the engine sound follows it.
    const float pedal = reversing ? brakeInput : gasInput;
    // The share of the gap closed per call: at 0.02 s it is 1 and the target is reached at once,
    // at 0.01 s it is half.
    const float k = 50 * world().time().deltaTime;
    const float d = distance_percent;
    // At half of maxEngineRPM the pitch lies midway between the two limits. A maximum of 0 uses
    // the lowest pitch and avoids a division by zero.
    const float enginePitch =
        pf::lerp(minEngineSoundPitch, maxEngineSoundPitch, maxEngineRPM > 0 ? engineRPM / maxEngineRPM : 0.f);
    auto glidePitch = [&](pf::AudioSource& s) {
        // A stopped engine glides towards pitch 0 while its loop keeps playing.
        s.pitch = pf::lerp(s.pitch, engineRunning ? enginePitch : 0.f, k);
    };

    if (pf::AudioSource* on = engineSoundOn.get()) {
        on->setVolume(
            pf::lerp(on->volume(), pf::clamp(pedal, minEngineSoundVolume, maxEngineSoundVolume), k) * d);
        glidePitch(*on);
    }
    if (pf::AudioSource* off = engineSoundOff.get()) {
        // The mirror of the loop above, fading as the pedal goes down, with a ceiling of 0.5. A
        // pedal of 0.3 asks for 0.7 and gets 0.5.
        off->setVolume(pf::lerp(off->volume(), pf::clamp(1 - pedal, minEngineSoundVolume, 0.5f), k) * d);
        glidePitch(*off);
    }
    if (pf::AudioSource* wind = windSound.get()) {
        wind->setVolume(pf::lerp(0, maxWindSoundVolume, maxspeed > 0 ? speed / maxspeed : 0.f) * d);
        // A new random pitch on each call keeps the wind loop from sounding uniform.
        wind->pitch = world().random().range(0.9f, 1.1f);
    }
    if (pf::AudioSource* brakes = brakeSound.get()) {
        const pf::WheelCollider* fl = FrontLeftWheelCollider.get();
        // Ties the brake sound to wheel rotation: 25 rpm gives half strength, and a standing or
        // missing wheel gives silence even with the pedal down.
        const float turning = pf::lerp(0, 1, fl ? fl->rpm() / 50 : 0.f);
        brakes->setVolume(
            reversing ? 0.f : pf::lerp(0, maxBrakeSoundVolume, pf::clamp01(brakeInput) * turning) * d);
    }
}

void KelvoCarControllerV2::SetSkidVolume(const pf::AudioClipRef& clip, GroundMaterial ground) {
    pf::AudioSource* skid = skidSound.get();
    if (!skid) return;
    // The clip is swapped and restarted only when the ground's clip differs. Restarting it on
    // every call would keep the loop stuck at its beginning.
    if (skid->clip.ptr != clip.ptr) {
        skid->clip = clip;
        if (clip) skid->play();
    }
    auto slips = [](const pf::WheelCollider* w, float& sideways, float& forward) {
        pf::WheelHit hit;
        // Both slips are zeroed first, so a missing or airborne wheel adds nothing to the skid.
        sideways = forward = 0;
        if (!w || !w->getGroundHit(hit)) return;
        sideways = std::abs(hit.sidewaysSlip);
        forward = std::abs(hit.forwardSlip);
    };
    // The right-hand wheels stand for their axles; the left ones are not sampled.
    float sF, fF, sR, fR;
    slips(FrontRightWheelCollider.get(), sF, fF);
    slips(RearRightWheelCollider.get(), sR, fR);
    const pf::Rigidbody* rb = rigid.get();
    const float v = rb ? rb->velocity.length() : 0.f;
    const float dt = world().time().deltaTime;
    const float d = distance_percent;

    if (ground == GroundMaterial::Asphalt) {
        const bool skidding = sF > 0.25f || sR > 0.25f || fF > 0.7f || fR > 0.7f;
        // Slip alone is not enough: the car must move faster than 1, so wheels spinning on the
        // spot only let the sound fade. On asphalt the fade is 0.75 per second at full
        // distance_percent.
        if (skidding && v > 1)
            skid->setVolume(pf::clamp(sF + sR / 10 + fF + fR * 0.5f, 0.f, 1.f) * d * 0.5f);
        else
            skid->setVolume(skid->volume() - 1.5f * dt * d * 0.5f);
    } else {
        // Driving fast off the road always sounds.
        const bool skidding = sF > 0.2f || sR > 0.2f || fF > 0.7f || fR > 0.7f || v > 5;
        // Off the road the sideways slips count for a tenth. Sideways slips of 0.3 and 0.2 with
        // forward slips of 0.1 and 0.2 give 0.05 + 0.1 + 0.1 = 0.25.
        if (skidding && v > 1)
            skid->setVolume(pf::clamp((sF + sR) / 10 + fF + fR * 0.5f, 0.f, 1.f) * d);
        else
            skid->setVolume(skid->volume() - 1.25f * dt * d);
    }
}

void KelvoCarControllerV2::onCollisionEnter(const pf::Collision& c) {
    // Collisions reach a switched-off controller too.
    if (inert_ || !Counts(c)) return;

    const pf::Transform* other = c.transform.get();
    const bool quietLayer = other && other->object().layer() == kNoCrashSoundLayer;
    const pf::Collider* firstCollider = c.contacts.front().otherCollider.get();
    const pf::Transform* parent = transform().parent();
    // Touching the object this car hangs under is not treated as a crash for the sound.
    const bool hitsParent = firstCollider && parent && &firstCollider->object() == &parent->object();
    if (!crashClips.empty() && !hitsParent && !quietLayer) {
        const int n = static_cast<int>(crashClips.size());
        // Each crash gets its own source, which plays once and is removed after the clip's length,
        // so crashes close together do not cut each other off. crashSound refers to the latest
        // one.
        crashSound = KelvoCreateAudioSource::NewAudioSource(
            object(), "Crash Sound AudioSource", 5, maxCrashSoundVolume,
            crashClips[static_cast<size_t>(world().random().range(0, n))], false, true, true);
    }

    // Independent of the sound conditions above, so a silent hit can still deform the car. Any
    // non-zero preference value passes true.
    if (useDamage) DamageStep(object(), c, world().prefs().getInt("car_damage2") != 0);
}

}  // namespace city

// The car controller's sounds: the five loops made at start, their pitch and volume laws under the listener
// fade, the skid loop by ground kind, and the crash sound of a collision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "carcontroller/KelvoCreateAudioSource.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/math/scalar.h"
#include "tests/carcontroller/controller_world.h"

namespace city {
namespace {

using test::ControllerWorld;

constexpr float kDt = 1.f / 60;
// Used as the lerp factor and worth about 0.833, so one call covers five sixths of the way: from
// 0.4 toward 0.5 gives about 0.483.
constexpr float kK = 50 * kDt;  // the engine loops' glide per frame

// Makes a mono clip of pure silence at 8000 samples a second, so the default length is exactly one
// second. The crash sound test depends on that length.
pf::AudioClipRef clip(const std::string& name, int samples = 8000) {
    return {pf::AudioClip::create(name, std::vector<float>(static_cast<size_t>(samples), 0.f), 1, 8000)};
}

pf::AudioSource* loopNamed(KelvoCarControllerV2& c, const std::string& name) {
    // Looks the source up by its path in the scene rather than through the car's fields, so a test
    // can compare the two. Returns null when there is no such object.
    pf::Transform* t = c.transform().find("All Audio Sources/" + name);
    return t ? t->object().getComponent<pf::AudioSource>() : nullptr;
}

// A car whose inputs stay as the test writes them: the pedals and the AI driver are out of the way.
KelvoCarControllerV2* quietCar(ControllerWorld& g) {
    KelvoCarControllerV2* c = g.carUnstarted();
    // The clips are set before the first frame, because the loops are created at start from
    // whatever the car has then.
    c->engineClipOn = clip("on");
    c->engineClipOff = clip("off");
    c->asphaltSkidClip = clip("asphalt");
    c->grassSkidClip = clip("grass");
    c->sandSkidClip = clip("sand");
    c->windClip = clip("wind");
    c->brakeClip = clip("brake");
    // 2.5 seconds for the car to settle on the ground and for its engine to start. Control is
    // taken away only afterwards, so later frames do not overwrite the inputs a test writes.
    g.frames(150);
    c->canControl = false;
    return c;
}

TEST(CarControllerSounds, StartMakesFiveSilentLoopsUnderTheirHolder) {
    ControllerWorld g;
    KelvoCarControllerV2* c = g.carUnstarted();
    c->engineClipOn = clip("on");
    c->windClip = clip("wind");
    g.frames(1);
    struct Loop {
        const char* name;
        // A reference to the car's own field, so the check reads what the start stored there and
        // not a copy.
        pf::Ref<pf::AudioSource>& field;
        const char* clip;  // null: none in the template
    };
    const Loop loops[] = {
        {"Engine Sound On AudioSource", c->engineSoundOn, "on"},
        {"Engine Sound Off AudioSource", c->engineSoundOff, nullptr},
        {"Skid Sound AudioSource", c->skidSound, nullptr},
        {"Wind Sound AudioSource", c->windSound, "wind"},
        {"Brake Sound AudioSource", c->brakeSound, nullptr},
    };
    for (const Loop& l : loops) {
        SCOPED_TRACE(l.name);
        pf::AudioSource* s = loopNamed(*c, l.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(l.field.get(), s);
        EXPECT_TRUE(s->loop);
        EXPECT_FLOAT_EQ(s->minDistance, 5);
        EXPECT_FLOAT_EQ(s->spatialBlend, 1);
        EXPECT_FLOAT_EQ(s->volume(), 0) << "no listener: nothing to hear";
        if (l.clip) {
            ASSERT_TRUE(s->clip);
            EXPECT_EQ(s->clip->name(), l.clip);
            EXPECT_TRUE(s->isPlaying());
        } else {
            EXPECT_FALSE(s->isPlaying()) << "a missing clip leaves a silent source";
        }
    }
}

TEST(CarControllerSounds, TheLoopsFollowTheListenerDistance) {
    struct Case {
        float distance, fade;
    };
    // The points fit a straight line: full up to 10, nothing from 20 on, and (20 - 15) / 10 = 0.5
    // halfway.
    const Case cases[] = {{10, 1}, {15, 0.5f}, {20, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        ControllerWorld g;
        pf::Object* ear = g.world.createObject("Listener");
        ear->addComponent<pf::AudioListener>();
        KelvoCarControllerV2* c = quietCar(g);
        ear->transform().setPosition(c->transform().position() + pf::Vec3{0, 0, k.distance});
        // Lets the car measure the new distance to the listener. The placement has to come after
        // quietCar, because the car moves while it settles.
        g.frames(1);
        ASSERT_NEAR(c->distance_percent, k.fade, 1e-4f);
        c->distance_percent = k.fade;  // exactly the table's factor

        pf::AudioSource* on = c->engineSoundOn.get();
        pf::AudioSource* off = c->engineSoundOff.get();
        // Fixes the start of the glide, so one call has a single right answer. The fade multiplies
        // the result of the glide: for the off-load loop at 15 that is 0.483 * 0.5, about 0.242.
        on->setVolume(0.4f);
        off->setVolume(0.4f);
        // Half of the top speed gives half of the wind loop's largest volume, before the fade is
        // applied.
        c->speed = c->maxspeed / 2;
        c->Sounds();
        // Standing without gas: the on-load loop aims at its minimum, the off-load one at 0.5.
        EXPECT_NEAR(on->volume(), pf::lerp(0.4f, c->minEngineSoundVolume, kK) * k.fade, 1e-5f);
        EXPECT_NEAR(off->volume(), pf::lerp(0.4f, 0.5f, kK) * k.fade, 1e-5f);
        EXPECT_NEAR(c->windSound->volume(), c->maxWindSoundVolume / 2 * k.fade, 1e-5f);
        // The wind pitch may lie anywhere between 0.9 and 1.1, so only the range is checked.
        EXPECT_GE(c->windSound->pitch, 0.9f);
        EXPECT_LE(c->windSound->pitch, 1.1f);
    }
}

TEST(CarControllerSounds, AFarCarsLoopsPlayButAskForNoVoice) {
    // One distance well within hearing and one past 20, where the fade reaches 0. In both cases
    // the loops must go on playing, so they are ready when the listener comes closer.
    for (float distance : {5.f, 25.f}) {
        SCOPED_TRACE(distance);
        ControllerWorld g;
        pf::Object* ear = g.world.createObject("Listener");
        ear->addComponent<pf::AudioListener>();
        KelvoCarControllerV2* c = quietCar(g);
        ear->transform().setPosition(c->transform().position() + pf::Vec3{distance, 0, 0});
        g.frames(2);
        const pf::AudioSystem* audio = pf::AudioSystem::of(g.world);
        ASSERT_NE(audio, nullptr);
        for (pf::AudioSource* s : {c->engineSoundOn.get(), c->engineSoundOff.get()}) {
            ASSERT_TRUE(s->isPlaying());
            const pf::AudioVoice* voice = nullptr;
            // Looks for the entry of this source in the last mix. It has to be listed in both
            // cases, and only its audible mark may differ.
            for (const pf::AudioVoice& v : audio->lastVoices())
                if (v.source.get() == s && v.kind == pf::AudioVoiceKind::Source) voice = &v;
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->audible, distance < 20) << "a silent loop gets no real voice";
        }
    }
}

TEST(CarControllerSounds, EnginePitchFollowsTheRpmAndGlidesToNothingWhenStopped) {
    ControllerWorld g;
    KelvoCarControllerV2* c = quietCar(g);
    ASSERT_TRUE(c->engineRunning);
    pf::AudioSource* loops[] = {c->engineSoundOn.get(), c->engineSoundOff.get()};
    // Half of the top rpm makes both loops aim at a pitch of 1.25. From 1, one step of 0.833 gives
    // about 1.208.
    c->engineRPM = c->maxEngineRPM / 2;
    for (pf::AudioSource* s : loops) s->pitch = 1;
    c->Sounds();
    for (pf::AudioSource* s : loops) EXPECT_NEAR(s->pitch, pf::lerp(1, 1.25f, kK), 1e-5f);

    c->engineRunning = false;
    for (pf::AudioSource* s : loops) s->pitch = 1.2f;
    float expected = 1.2f;
    // The target is now 0, and each call keeps a sixth of the pitch: 1.2 becomes 0.2, then 0.033,
    // then 0.0056. The pitch glides down and is not cut off at once.
    for (int frame = 0; frame < 3; ++frame) {
        c->Sounds();
        expected = pf::lerp(expected, 0, kK);
        for (pf::AudioSource* s : loops) EXPECT_NEAR(s->pitch, expected, 1e-6f) << "frame " << frame;
    }
}

TEST(CarControllerSounds, ReversingSilencesTheBrakeLoopAndTheBrakePedalDrivesTheEngineLoop) {
    for (bool reversing : {false, true}) {
        SCOPED_TRACE(reversing ? "reversing" : "braking");
        ControllerWorld g;
        KelvoCarControllerV2* c = quietCar(g);
        c->rigid->velocity = c->transform().forward() * 10;
        // The wheels need some frames to pick up the speed given to the body. The check after it
        // makes sure that they really roll before the brake loop is judged.
        g.frames(10);
        ASSERT_GT(c->FrontLeftWheelCollider->rpm(), 50) << "the front wheels roll";
        // There is no listener in this world, so the factor would be 0 and would silence
        // everything. At 1 the plain volume laws remain.
        c->distance_percent = 1;
        c->reversing = reversing;
        c->brakeInput = 0.8f;
        c->gasInput = 0.1f;
        pf::AudioSource* on = c->engineSoundOn.get();
        on->setVolume(0.3f);
        c->Sounds();
        // While reversing, the brake pedal acts as the throttle, so the engine loop follows 0.8.
        // From 0.3, one step gives about 0.717 when reversing and 0.133 when braking.
        const float pedal = reversing ? 0.8f : 0.1f;
        EXPECT_NEAR(on->volume(), pf::lerp(0.3f, pedal, kK), 1e-5f);
        EXPECT_NEAR(c->brakeSound->volume(), reversing ? 0.f : c->maxBrakeSoundVolume * 0.8f, 1e-5f);
    }
}

TEST(CarControllerSounds, SkidLoopByGround) {
    struct Case {
        const char* what;
        GroundMaterial ground;
        float speed;  // m/s, the body's, while the wheels keep rolling freely
        float fade;
        bool follows;  // the slip formula sets the volume; else it fades
    };
    const Case cases[] = {
        {"asphalt at 6 m/s fades", GroundMaterial::Asphalt, 6, 1, false},
        {"grass at 6 m/s keeps the formula", GroundMaterial::Grass, 6, 1, true},
        {"sand at 6 m/s, half faded", GroundMaterial::Sand, 6, 0.5f, true},
        {"grass at 4 m/s fades", GroundMaterial::Grass, 4, 1, false},
        {"beyond the listener the volume stays", GroundMaterial::Asphalt, 6, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerWorld g;
        KelvoCarControllerV2* c = quietCar(g);
        c->rigid->velocity = c->transform().forward() * k.speed;
        g.frames(10);
        // Set a second time because the body may lose speed during the ten frames. They were
        // needed to get the wheels rolling, and the exact speed is needed for the choice by speed.
        c->rigid->velocity = c->transform().forward() * k.speed;
        pf::WheelHit front, rear;
        ASSERT_TRUE(c->FrontRightWheelCollider->getGroundHit(front));
        ASSERT_TRUE(c->RearRightWheelCollider->getGroundHit(rear));
        const float sF = std::abs(front.sidewaysSlip), sR = std::abs(rear.sidewaysSlip);
        const float fF = std::abs(front.forwardSlip), fR = std::abs(rear.forwardSlip);
        // With slip this small, the slip limits play no part, and the ground kind and the speed
        // alone decide between the formula and the fade.
        ASSERT_LT(std::max(sF, sR), 0.2f) << "below every slip threshold";
        ASSERT_LT(std::max(fF, fR), 0.7f);

        c->distance_percent = k.fade;
        pf::AudioSource* skid = c->skidSound.get();
        skid->setVolume(0.6f);
        // The clip and the ground kind are passed separately, so the test has to pair them the way
        // the car does.
        const pf::AudioClipRef& ground = k.ground == GroundMaterial::Asphalt ? c->asphaltSkidClip
                                         : k.ground == GroundMaterial::Grass ? c->grassSkidClip
                                                                             : c->sandSkidClip;
        c->SetSkidVolume(ground, k.ground);
        EXPECT_EQ(skid->clip.ptr, ground.ptr);
        EXPECT_EQ(skid->playingClip(), ground.ptr) << "a new clip restarts the loop";
        // Volume lost per second. Asphalt loses 0.75, or 0.0125 a frame, so 0.6 becomes 0.5875.
        // The other grounds lose 1.25, which gives about 0.579. The fade scales the loss too, so
        // at fade 0 the volume stays at 0.6.
        const float rate = k.ground == GroundMaterial::Asphalt ? 1.5f * 0.5f : 1.25f;
        const float expected = k.follows ? pf::clamp((sF + sR) / 10 + fF + fR * 0.5f, 0.f, 1.f) * k.fade
                                         : 0.6f - rate * kDt * k.fade;
        EXPECT_NEAR(skid->volume(), expected, 1e-5f);
    }
}

TEST(CarControllerSounds, TheCrashSoundNeedsACountedHitOffLayerTwelve) {
    struct Case {
        const char* what;
        // Relative speed of the hit. The layer 12 row uses three times the speed of the hard hit,
        // so only the layer can be what keeps it quiet.
        float speed;
        int layer;
        bool contact, clips, onParent, sounds;
    };
    const Case cases[] = {
        {"a hard hit", 10, 0, true, true, false, true},
        {"a soft hit", 2, 0, true, true, false, false},
        {"layer 12 at high speed", 30, 12, true, true, false, false},
        {"a hard hit without a contact point", 10, 0, false, true, false, false},
        {"a hard hit without crash clips", 10, 0, true, false, false, false},
        {"a hard hit on the object carrying the car", 10, 0, true, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerWorld g;
        pf::Object* carrier = g.world.createObject("Carrier");
        auto* carrierBox = carrier->addComponent<pf::BoxCollider>();
        KelvoCarControllerV2* c = g.car();
        if (k.onParent) c->transform().setParent(&carrier->transform(), true);
        if (k.clips) c->crashClips = {clip("crash1"), clip("crash2")};
        pf::Object* other = g.world.createObject("Other");
        other->setLayer(k.layer);
        // The collision is put together by hand and passed straight to the handler, so each
        // condition can be changed alone without simulating a real impact.
        pf::Collision hit;
        hit.transform = &other->transform();
        hit.relativeVelocity = {0, 0, -k.speed};
        if (k.contact) {
            pf::ContactPoint cp;
            cp.point = c->transform().position();
            cp.normal = {0, 0, 1};
            // Makes the contact belong to the car's own parent. Such a hit must stay silent, or a
            // car would keep crashing into whatever carries it.
            if (k.onParent) cp.otherCollider = carrierBox;
            hit.contacts.push_back(cp);
        }
        c->onCollisionEnter(hit);
        pf::Transform* crash = c->transform().find("Crash Sound AudioSource");
        // An ASSERT because the lines below use the object. In the silent cases both sides are
        // false and the iteration ends at the next line.
        ASSERT_EQ(crash != nullptr, k.sounds);
        if (!crash) continue;
        auto* s = crash->object().getComponent<pf::AudioSource>();
        EXPECT_EQ(c->crashSound.get(), s);
        EXPECT_EQ(c->distance_percent, 0) << "no listener";
        // distance_percent is 0 here, so a volume still at its maximum proves that the car does
        // not apply its fade to crashes as it does to the loops.
        EXPECT_FLOAT_EQ(s->volume(), c->maxCrashSoundVolume) << "not faded by distance";
        EXPECT_FLOAT_EQ(s->minDistance, 5);
        EXPECT_FALSE(s->loop);
        EXPECT_TRUE(s->isPlaying());
        // Both crash clips last one second, or 60 frames, so it does not matter which of them was
        // chosen: one frame later the object must be gone.
        g.frames(61);
        EXPECT_EQ(c->transform().find("Crash Sound AudioSource"), nullptr) << "removed after its clip";
    }
}

}  // namespace
}  // namespace city

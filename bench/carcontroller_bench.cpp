// 30 car-controller cars driving under scripted inputs on a flat world of asphalt with grass and sand
// strips, with sounds on the null audio backend and the audio listener riding behind the first car: the
// controllers' per-frame and per-step cost beside the physics step of the same cars, and the rebuild of
// the one skid-mark mesh. Every wheel collider carries its `KelvoWheelCollider`, every car its wheel smoke
// and its vehicle component, which lets the wheels lay marks; "quality2" is 3, so they do.
//
// The world runs its own frames (1/60 s, fixed steps of 0.02 s), so every callback is the real one called
// by the frame. Two bench components bracket each frame phase: one at the lowest priority opens it and
// one at the highest closes it, and a service installed after the physics closes the physics step. In
// this world only the cars' components and the skid-mark holder take part in the phases, so:
// - the fixed phase is the controllers' and their wheels' physics-step work (the wheels lay the marks),
// - the service's time is the physics step (wheel colliders, Bullet, contact events),
// - the update phase is the controllers' and their wheels' per-frame work (with the vehicle components'
//   update, which returns at once on a car without seats),
// - the late phase is the skid-mark mesh rebuild,
// - the GUI pass is the controllers' GUI work.
// Two more services bracket the audio system's end-of-frame update, where the cars' voices are mixed.
// Scripted inputs, a cycle of 10 s with a phase per car: full gas while weaving, a handbrake turn, a
// stretch of braking, half gas the other way round. The handbrake turns slide and lay marks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/registration/game_types.h"
#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "carcontroller/KelvoWheelCollider.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/gui.h"
#include "platform/math/quat.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/prefs/prefs.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/controller_car.h"
#include "vehicles/sc_vehicle.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.f / 60.f;
constexpr int kCars = 30;
constexpr int kColumns = 6;         // columns 0-1 asphalt, 2-3 half grass, 4-5 half sand
constexpr float kCell = 60;         // metres between the cars' starting points
constexpr float kStripWidth = 30;   // metres: the east half of a cell
constexpr int kSettleFrames = 150;  // the engines start (2 s) and the cars settle on their wheels

// Microseconds spent in each bracket since the last reset, and the clock reading of the open bracket.
struct PhaseTimes {
    Clock::time_point open;
    double fixedUs = 0, physicsUs = 0, updateUs = 0, lateUs = 0, guiUs = 0, audioUs = 0;
    long steps = 0;
    void reset() { *this = PhaseTimes{}; }
};
PhaseTimes g_times;

double usSince(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

class BenchPhaseOpen : public pf::Component {
    PF_COMPONENT(BenchPhaseOpen)
  public:
    static void reflect(pf::TypeBuilder<BenchPhaseOpen>&) {}
    void fixedUpdate() override { g_times.open = Clock::now(); }
    void update() override { g_times.open = Clock::now(); }
    void lateUpdate() override { g_times.open = Clock::now(); }
    void onGUI() override { g_times.open = Clock::now(); }
};

class BenchPhaseClose : public pf::Component {
    PF_COMPONENT(BenchPhaseClose)
  public:
    static void reflect(pf::TypeBuilder<BenchPhaseClose>&) {}
    void fixedUpdate() override {
        g_times.fixedUs += usSince(g_times.open);
        // The physics step follows the fixed phase at once; the service below closes it.
        g_times.open = Clock::now();
    }
    void update() override { g_times.updateUs += usSince(g_times.open); }
    void lateUpdate() override { g_times.lateUs += usSince(g_times.open); }
    void onGUI() override { g_times.guiUs += usSince(g_times.open); }
};

class PhysicsStepClose : public pf::Service {
  public:
    void fixedStep(pf::World&, float) override {
        g_times.physicsUs += usSince(g_times.open);
        ++g_times.steps;
    }
};

// Around the audio system's end-of-frame update, where the voices are mixed.
class AudioOpen : public pf::Service {
  public:
    void endFrame(pf::World&) override { g_times.open = Clock::now(); }
};
class AudioClose : public pf::Service {
  public:
    void endFrame(pf::World&) override { g_times.audioUs += usSince(g_times.open); }
};

std::shared_ptr<pf::AudioClip> toneClip(const std::string& name, float seconds, float hz) {
    const int rate = 22050;
    std::vector<float> samples(static_cast<size_t>(seconds * static_cast<float>(rate)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
    return pf::AudioClip::create(name, std::move(samples), 1, rate);
}

// One particle system: a looping wheel smoke (switched on and off by the car) or a single puff.
std::shared_ptr<pf::Template> particleTemplate(const char* name, bool loop) {
    auto t = std::make_shared<pf::Template>();
    t->setName(name);
    t->objects = pf::Json::array(
        {pf::Json{{"id", 1},
                  {"name", name},
                  {"components", pf::Json::array({pf::Json{{"type", "ParticleSystem"},
                                                           {"fields",
                                                            {{"playOnAwake", false},
                                                             {"loop", loop},
                                                             {"rateOverTime", 20},
                                                             {"startLifetime", loop ? 1.0 : 0.5},
                                                             {"maxParticles", 40}}}}})}}});
    return t;
}

struct Track {
    std::unique_ptr<pf::Prefs> prefs = pf::Prefs::memoryOnly();
    std::unique_ptr<pf::World> world;
    std::vector<city::KelvoCarControllerV2*> cars;
    city::KelvoSkidmarks* marks = nullptr;
    std::string error;  // empty when the world is built

    // `marking`: how many cars (the first ones) the player has driven, so that their wheels lay marks.
    explicit Track(int marking) {
        static const bool registered = [] {
            city::registerGameTypes();
            pf::registerComponent<BenchPhaseOpen>(-1'000'000);
            pf::registerComponent<BenchPhaseClose>(1'000'000);
            return true;
        }();
        (void)registered;
        // The skid marks are drawn at high graphics quality only.
        prefs->setInt("quality2", 3);
        world = std::make_unique<pf::World>(42);
        pf::World& w = *world;
        w.setPrefs(prefs.get());
        w.time().targetFrameRate = 60;
        auto& scenes = pf::SceneManager::install(w);
        w.addService(std::make_unique<AudioOpen>());
        pf::AudioSystem::install(w, "null");
        w.addService(std::make_unique<AudioClose>());
        pf::AnimationSystem::install(w);
        pf::PhysicsWorld::install(w);
        w.addService(std::make_unique<PhysicsStepClose>());
        pf::RenderSystem::install(w).setBackend(std::make_unique<pf::NullRenderBackend>(1280, 720));
        pf::GuiSystem::install(w);

        auto grass = pf::PhysicMaterial::make("KelvoGrassPhysics", 0.4f);
        auto sand = pf::PhysicMaterial::make("KelvoSandPhysics", 0.5f);
        scenes.assets().add(grass);
        scenes.assets().add(sand);
        buildGround(w, grass, sand);

        w.createObject("Bench Phase Open")->addComponent<BenchPhaseOpen>();
        w.createObject("Bench Phase Close")->addComponent<BenchPhaseClose>();
        // Created before the cars, which look for it when they start.
        pf::Object* listener = w.createObject("Listener");
        listener->addComponent<pf::AudioListener>();
        pf::Object* holder = w.createObject("Skidmarks");
        holder->addComponent<pf::MeshFilter>();
        holder->addComponent<pf::MeshRenderer>();
        marks = holder->addComponent<city::KelvoSkidmarks>();
        marks->Smoke.ptr = particleTemplate("puff", false);
        const auto asphaltSmoke = particleTemplate("asphalt smoke", true);
        const auto sandSmoke = particleTemplate("sand smoke", true);

        const pf::AudioClipRef startClip{toneClip("engine start", 1.2f, 90)};
        const pf::AudioClipRef engineOn{toneClip("engine on", 2, 110)},
            engineOff{toneClip("engine off", 2, 80)};
        const pf::AudioClipRef asphaltSkid{toneClip("asphalt skid", 1, 900)};
        const pf::AudioClipRef grassSkid{toneClip("grass skid", 1, 300)},
            sandSkid{toneClip("sand skid", 1, 500)};
        const pf::AudioClipRef wind{toneClip("wind", 2, 60)}, brakeLoop{toneClip("brake", 1, 1500)};
        const std::vector<pf::AudioClipRef> crashClips{{toneClip("crash", 0.5f, 200)}};
        std::vector<pf::AudioClipRef> gearClips;
        for (int i = 0; i < 2; ++i) gearClips.push_back({toneClip("gear " + std::to_string(i), 0.25f, 400)});
        for (int i = 0; i < kCars; ++i) {
            const int column = i % kColumns;
            const int row = i / kColumns;
            // Heading east from a little west of the strip's edge: each circle crosses onto the strip.
            const pf::Vec3 at{kCell * static_cast<float>(column) - 8, 0, kCell * static_cast<float>(row)};
            city::KelvoCarControllerV2* c = car(w, i, at, {0, 90, 0}, i < marking);
            c->engineStartClip = startClip;
            c->gearShiftingClips = gearClips;
            c->engineClipOn = engineOn;
            c->engineClipOff = engineOff;
            c->asphaltSkidClip = asphaltSkid;
            c->grassSkidClip = grassSkid;
            c->sandSkidClip = sandSkid;
            c->windClip = wind;
            c->brakeClip = brakeLoop;
            c->crashClips = crashClips;
            c->SoundShifting = true;
            c->wheelSlipAsphalt.ptr = asphaltSmoke;
            c->wheelSlipSand.ptr = sandSmoke;
            cars.push_back(c);
        }
        // The first car is the player's: the camera's listener rides behind it, and the puffs rise under
        // it, where its character's answer would put them.
        listener->transform().setParent(&cars.front()->transform(), false);
        listener->transform().setLocalPosition({0, 2, -6});
        marks->WheelColPos = &cars.front()->transform();

        for (int f = 0; f < kSettleFrames; ++f) w.frame(kFrame);
        for (city::KelvoCarControllerV2* c : cars)
            if (c->inert() || !c->engineRunning) error = "a car did not start";
    }

    static void buildGround(pf::World& w, const std::shared_ptr<pf::PhysicMaterial>& grass,
                            const std::shared_ptr<pf::PhysicMaterial>& sand) {
        pf::Object* ground = w.createObject("Asphalt");
        ground->transform().setPosition({150, -0.5f, 120});
        ground->addComponent<pf::BoxCollider>()->size = {1200, 1, 1200};
        // A strip over the east half of every cell of columns 2 to 5, standing 2 mm proud of the asphalt.
        const float length = kCell * static_cast<float>(kCars / kColumns) + kCell;
        for (int column = 2; column < kColumns; ++column) {
            const bool isGrass = column < 4;
            pf::Object* strip = w.createObject(isGrass ? "Grass" : "Sand");
            strip->transform().setPosition(
                {kCell * static_cast<float>(column) + kStripWidth * 0.5f, -0.498f, length * 0.5f - kCell});
            auto* box = strip->addComponent<pf::BoxCollider>();
            box->size = {kStripWidth, 1, length};
            box->material.ptr = isGrass ? grass : sand;
        }
    }

    // A 1500 kg car on four wheel colliders (radius 0.35 m, 0.2 m of travel) with six gears.
    static city::KelvoCarControllerV2* car(pf::World& w, int index, pf::Vec3 position, pf::Vec3 euler,
                                           bool marks) {
        static constexpr float kGearSpeeds[6] = {30, 60, 90, 130, 170, 220};
        city::KelvoCarControllerV2* c =
            city::test::controllerCar(w, "Car " + std::to_string(index), position, euler, kGearSpeeds);
        pf::Object* car = &c->object();
        for (pf::WheelCollider* wheel : {c->FrontLeftWheelCollider.get(), c->FrontRightWheelCollider.get(),
                                         c->RearLeftWheelCollider.get(), c->RearRightWheelCollider.get()})
            wheel->object().addComponent<city::KelvoWheelCollider>();
        // Driven by the script as a traffic car is by its AI driver; once the player has driven it, the
        // vehicle lets its wheels lay marks.
        c->AIController = true;
        auto* v = car->addComponent<city::sc_vehicle>();
        v->skidmarksBool = marks;
        return c;
    }

    // The inputs of car i at time t (s).
    void script(double t) {
        for (size_t i = 0; i < cars.size(); ++i) {
            city::KelvoCarControllerV2& c = *cars[i];
            const double phase = std::fmod(t + 0.37 * static_cast<double>(i), 10.0);
            const float side = i % 2 == 0 ? 1.f : -1.f;
            const float turn = side * (0.35f + 0.05f * static_cast<float>(i % 5));
            const float weave = 0.15f * static_cast<float>(std::sin(0.8 * phase));
            c.handbrakeInput = 0;
            c.brakeInput = 0;
            if (phase < 5) {
                c.gasInput = 1;
                c.steerInput = turn + weave;
            } else if (phase < 6.5) {
                c.gasInput = 0;
                c.handbrakeInput = 1;
                c.steerInput = std::clamp(turn * 2.5f, -1.f, 1.f);
            } else if (phase < 8) {
                c.gasInput = 0;
                c.brakeInput = 1;
                c.steerInput = turn;
            } else {
                c.gasInput = 0.6f;
                c.steerInput = -turn + weave;
            }
        }
    }
};

// What the cars drive on and how many wheels slip, sampled outside the timed frames.
struct Surfaces {
    long samples = 0, grass = 0, sand = 0, wheels = 0, sliding = 0;
    std::vector<pf::Vec3> starts;
    float farthest = 0;  // metres from its starting point, the most of any car
    void sample(pf::World& w, const std::vector<city::KelvoCarControllerV2*>& cars) {
        pf::PhysicsWorld* physics = pf::PhysicsWorld::of(w);
        if (!physics) return;
        if (starts.empty())
            for (city::KelvoCarControllerV2* c : cars) starts.push_back(c->transform().position());
        for (size_t i = 0; i < cars.size(); ++i) {
            city::KelvoCarControllerV2* c = cars[i];
            ++samples;
            farthest = std::max(farthest, (c->transform().position() - starts[i]).length());
            const pf::Vec3 below = c->transform().position() + pf::Vec3{0, 0.3f, 0};
            if (auto hit = physics->raycast(below, {0, -1, 0}, 5))
                if (pf::Collider* col = hit->collider.get()) {
                    const std::string& name = col->object().name();
                    grass += name == "Grass";
                    sand += name == "Sand";
                }
            for (const pf::Ref<pf::WheelCollider>& ref : c->allWheelColliders) {
                pf::WheelHit h;
                const pf::WheelCollider* wc = ref.get();
                if (!wc || !wc->getGroundHit(h)) continue;
                ++wheels;
                sliding += std::abs(h.sidewaysSlip) > 0.25f || std::abs(h.forwardSlip) > 0.5f;
            }
        }
    }
    double share(long n) const { return samples ? static_cast<double>(n) / static_cast<double>(samples) : 0; }
    double slidingShare() const {
        return wheels ? static_cast<double>(sliding) / static_cast<double>(wheels) : 0;
    }
};

void BM_CarControllersDriving(benchmark::State& state) {
    Track track(static_cast<int>(state.range(0)));
    if (!track.error.empty()) {
        state.SkipWithError(track.error.c_str());
        return;
    }
    pf::World& w = *track.world;
    g_times.reset();
    const int marksBefore = track.marks->numMarks;
    double frameUs = 0, speedSum = 0;
    long frames = 0;
    Surfaces surfaces;
    for (auto _ : state) {
        track.script(w.time().time);
        const Clock::time_point t = Clock::now();
        w.frame(kFrame);
        frameUs += usSince(t);
        for (city::KelvoCarControllerV2* c : track.cars) speedSum += c->rigid->velocity.length();
        if (frames % 10 == 0) surfaces.sample(w, track.cars);
        ++frames;
    }
    const double n = static_cast<double>(frames);
    const double steps = static_cast<double>(std::max(g_times.steps, 1L));
    const double controllersUs = g_times.fixedUs + g_times.updateUs + g_times.guiUs;
    state.counters["update_us"] = g_times.updateUs / n;        // per frame
    state.counters["gui_us"] = g_times.guiUs / n;              // per frame
    state.counters["fixed_us"] = g_times.fixedUs / steps;      // per step
    state.counters["physics_us"] = g_times.physicsUs / steps;  // per step
    state.counters["skid_late_us"] = g_times.lateUs / n;       // per frame
    state.counters["audio_us"] = g_times.audioUs / n;          // per frame
    if (auto* audio = w.service<pf::AudioSystem>()) {
        state.counters["voices"] = static_cast<double>(audio->voiceCount());
        const auto& last = audio->lastVoices();
        state.counters["voices_audible"] = static_cast<double>(
            std::count_if(last.begin(), last.end(), [](const pf::AudioVoice& v) { return v.audible; }));
    }
    state.counters["frame_us"] = frameUs / n;
    state.counters["steps_per_frame"] = steps / n;
    // Over the same stretch of game time: all the controllers' work against all the physics steps.
    state.counters["ctrl_per_physics"] = controllersUs / std::max(g_times.physicsUs, 1e-9);
    state.counters["on_grass"] = surfaces.share(surfaces.grass);
    state.counters["on_sand"] = surfaces.share(surfaces.sand);
    state.counters["wheels_sliding"] = surfaces.slidingShare();
    state.counters["farthest_m"] = surfaces.farthest;
    const double seconds = n * static_cast<double>(kFrame);
    state.counters["marks_per_s"] = static_cast<double>(track.marks->numMarks - marksBefore) / seconds;
    state.counters["quads"] = track.marks->quadCount();
    state.counters["mean_kmh"] = 3.6 * speedSum / (n * static_cast<double>(track.cars.size()));
}
// Every car laying marks (the load the goal names), and only the player's car, as in the city's traffic.
BENCHMARK(BM_CarControllersDriving)
    ->ArgName("marking")
    ->Arg(kCars)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1500);

// The skid-mark rebuild at its worst: a full ring of marks in streaks of 30 (as 120 sliding wheels lay
// them), one more mark every frame, and the late update that rebuilds the mesh from every live quad.
void BM_SkidmarkRebuildFullRing(benchmark::State& state) {
    static const bool registered = [] {
        city::registerGameTypes();
        return true;
    }();
    (void)registered;
    pf::World w(7);
    pf::RenderSystem::install(w).setBackend(std::make_unique<pf::NullRenderBackend>(320, 180));
    pf::Object* holder = w.createObject("Skidmarks");
    holder->addComponent<pf::MeshFilter>();
    holder->addComponent<pf::MeshRenderer>();
    auto* marks = holder->addComponent<city::KelvoSkidmarks>();
    w.frame(kFrame);
    const int ring = marks->maxMarks;
    std::vector<int> last(120, -1);
    long laid = 0;
    auto lay = [&] {
        const size_t wheel = static_cast<size_t>(laid % 120);
        const long along = laid / 120;
        if (along % 30 == 0) last[wheel] = -1;
        const pf::Vec3 at{static_cast<float>(wheel) * 2.f, 0, static_cast<float>(along) * 0.4f};
        last[wheel] = marks->AddSkidMark(at, {0, 1, 0}, 0.6f, last[wheel]);
        ++laid;
    };
    while (laid < 2 * ring) lay();
    marks->lateUpdate();
    for (auto _ : state) {
        lay();
        marks->lateUpdate();
    }
    state.counters["quads"] = marks->quadCount();
}
BENCHMARK(BM_SkidmarkRebuildFullRing)->Unit(benchmark::kMicrosecond);

}  // namespace

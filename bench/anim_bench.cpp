// The animator update of a crowd: 500 characters sharing a controller of 20 states (plus a 3-state arms
// layer), each written 8 parameters and read one layer-0 snapshot per frame, as the game's people do; and
// 100 people with the demo content's controller and clips, whose bones are posed every frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation_system.h"
#include "platform/anim/animator.h"
#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace {

using pf::AnimConditionOp;
using pf::AnimParamType;

// The default of 0 serves If and IfNot, which are written here without a number to compare with.
pf::AnimConditionDef is(const char* p, AnimConditionOp op, double v = 0) {
    return {p, op, v};
}

// Fills a definition in code and lets create() turn it into a controller, which the whole crowd
// then shares. The base layer must be pushed first, because the benchmarks read layer 0.
std::shared_ptr<pf::AnimatorController> characterController() {
    pf::AnimatorControllerDef d;
    d.parameters = {{"doing", AnimParamType::Int},         {"condition", AnimParamType::Int},
                    {"kick", AnimParamType::Int},          {"speed", AnimParamType::Float},
                    {"direction_x", AnimParamType::Float}, {"direction_z", AnimParamType::Float},
                    {"rotation_y", AnimParamType::Float},  {"grounded", AnimParamType::Bool, 1},
                    {"run", AnimParamType::Bool},          {"fire", AnimParamType::Bool},
                    {"jump", AnimParamType::Trigger},      {"weapon", AnimParamType::Int}};
    pf::AnimLayerDef base{.name = "Base", .defaultState = "idle"};
    for (const char* s : {"walk",           "run",           "idle",   "jump",   "fall",
                          "land",           "kick_1",        "kick_2", "kick_3", "open_door",
                          "out_car",        "out_car_right", "in_car", "siting", "fly_car",
                          "stand_up_front", "stand_up_back", "swim",   "die",    "aim"}) {
        const std::string n = s;
        // The six looping states last 1 s and the other fourteen 0.8 s.
        const bool loop =
            n == "idle" || n == "walk" || n == "run" || n == "siting" || n == "swim" || n == "fall";
        base.states.push_back({.name = n, .length = loop ? 1.f : 0.8f, .loop = loop});
    }
    auto& t = base.transitions;
    // inputsFor gives doing only the values 0 and 4, and the crowd's writers leave jump alone, so
    // the conditions of the four "*" transitions stay false in this crowd.
    t.push_back({.from = "*", .to = "die", .conditions = {is("doing", AnimConditionOp::Equals, 9)}});
    t.push_back({.from = "*", .to = "jump", .conditions = {is("jump", AnimConditionOp::If)}});
    t.push_back({.from = "idle",
                 .to = "walk",
                 .conditions = {is("speed", AnimConditionOp::Greater, 0.1)},
                 .duration = 0.2f});
    // A speed exactly at the threshold meets neither this test nor the one before it, so the state
    // holds. The crowd writes 2 or 0, well clear of it on both sides.
    t.push_back({.from = "walk",
                 .to = "idle",
                 .conditions = {is("speed", AnimConditionOp::Less, 0.1)},
                 .duration = 0.2f});
    t.push_back(
        {.from = "walk", .to = "run", .conditions = {is("run", AnimConditionOp::If)}, .duration = 0.1f});
    t.push_back(
        {.from = "run", .to = "walk", .conditions = {is("run", AnimConditionOp::IfNot)}, .duration = 0.1f});
    t.push_back({.from = "jump", .to = "fall", .exitTime = 1.f});
    t.push_back({.from = "fall", .to = "land", .conditions = {is("grounded", AnimConditionOp::If)}});
    t.push_back({.from = "land", .to = "idle", .exitTime = 1.f});
    // Each pass adds a way in and a way back: k = 2 enters kick_2 when kick equals 2 and returns
    // to idle by exit time.
    for (int k = 1; k <= 3; ++k) {
        const std::string kick = "kick_" + std::to_string(k);
        t.push_back({.from = "idle", .to = kick, .conditions = {is("kick", AnimConditionOp::Equals, k)}});
        t.push_back({.from = kick, .to = "idle", .exitTime = 1.f});
    }
    t.push_back({.from = "idle", .to = "open_door", .conditions = {is("doing", AnimConditionOp::Equals, 4)}});
    const std::vector<pf::AnimConditionDef> exitCar = {is("doing", AnimConditionOp::Equals, 4),
                                                       is("condition", AnimConditionOp::Equals, 3)};
    t.push_back({.from = "open_door", .to = "out_car", .conditions = exitCar, .exitTime = 0.9f});
    t.push_back({.from = "siting", .to = "out_car_right", .conditions = exitCar});
    t.push_back({.from = "out_car", .to = "in_car", .exitTime = 1.f});
    t.push_back({.from = "in_car", .to = "siting", .exitTime = 1.f});
    t.push_back({.from = "out_car_right", .to = "idle", .exitTime = 1.f});
    t.push_back({.from = "*", .to = "fly_car", .conditions = {is("doing", AnimConditionOp::Equals, 6)}});
    // Two ways out of fly_car share one exit time. The one that tests direction_z is listed first,
    // and the plain one after it covers values of 0 and below.
    t.push_back({.from = "fly_car",
                 .to = "stand_up_front",
                 .conditions = {is("direction_z", AnimConditionOp::Greater, 0)},
                 .exitTime = 1.f});
    t.push_back({.from = "fly_car", .to = "stand_up_back", .exitTime = 1.f});
    t.push_back({.from = "stand_up_front", .to = "idle", .exitTime = 1.f});
    t.push_back({.from = "stand_up_back", .to = "idle", .exitTime = 1.f});
    t.push_back({.from = "*", .to = "swim", .conditions = {is("doing", AnimConditionOp::Equals, 7)}});
    t.push_back({.from = "swim", .to = "idle", .conditions = {is("doing", AnimConditionOp::NotEqual, 7)}});
    // weapon is an integer, so "greater than 0" and "less than 1" split its values with no gap: 0
    // belongs to idle, 1 and up to aim.
    t.push_back({.from = "idle", .to = "aim", .conditions = {is("weapon", AnimConditionOp::Greater, 0)}});
    t.push_back({.from = "aim", .to = "idle", .conditions = {is("weapon", AnimConditionOp::Less, 1)}});
    d.layers.push_back(std::move(base));
    d.layers.push_back(
        {.name = "Arms",
         .weight = 0,
         .states = {{.name = "none", .loop = true}, {.name = "shoot", .length = 0.3f}, {.name = "reload"}},
         .transitions = {{.from = "none", .to = "shoot", .conditions = {is("fire", AnimConditionOp::If)}},
                         {.from = "shoot", .to = "none", .exitTime = 1.f}}});
    // A definition that create() refuses gives null: the reason goes to stderr here, and the
    // caller has to test the result.
    std::string error;
    auto c = pf::AnimatorController::create(d, error);
    if (!c) std::fprintf(stderr, "controller: %s\n", error.c_str());
    if (c) c->setName("character");
    return c;
}

// A world of n objects whose animators share one controller. The pointers in people refer to
// components inside world, so they must not be used after it is gone.
struct Crowd {
    pf::World world;
    std::vector<pf::Animator*> people;
    // Counts the frames run by the benchmark loop and feeds inputsFor; the frame run in the
    // constructor is not counted.
    int frame = 0;

    // False when the controller did not build. The objects are created all the same, so the
    // benchmarks test this flag and not an empty list.
    bool ok = false;

    explicit Crowd(int n) {
        auto ctrl = characterController();
        ok = ctrl != nullptr;
        for (int i = 0; i < n; ++i) {
            auto* a = world.createObject("man")->addComponent<pf::Animator>();
            a->controller.ptr = ctrl;
            people.push_back(a);
        }
        // One frame runs here so that whatever the first frame has to set up stays out of the
        // timed loop.
        world.frame(1.f / 60.f);
    }
};

// Values that change over seconds, so transitions keep firing across the crowd.
struct Inputs {
    float speed, dx, dz, rot;
    bool grounded, run;
    int doing, condition;
};
// Depends on nothing but its arguments, so the benchmarks that write by handle and by name get the
// same sequence of values.
Inputs inputsFor(int i, int frame) {
    // Neighbours are 7 frames apart. Character 10 at frame 20 has t = 90: speed 0, dx 1.2, dz
    // -0.3, rot 90, grounded and run true, doing and condition 0.
    const int t = frame + i * 7;
    return {(t % 120) < 60 ? 2.f : 0.f,
            static_cast<float>(t % 13) * 0.1f,
            static_cast<float>(t % 17) * 0.1f - 0.8f,
            static_cast<float>(t % 360),
            (t % 200) != 0,
            ((t / 90) % 2) == 1,
            (t % 600) < 30 ? 4 : 0,
            (t % 600) < 30 ? 3 : 0};
}

// A frame of the crowd: each character's parameters written by `write`, its state read, then the frame.
template <class Write>
void runCrowdFrames(benchmark::State& state, Write write) {
    const int n = static_cast<int>(state.range(0));
    Crowd crowd(n);
    // There is no return here: after SkipWithError the range loop below makes no passes, and the
    // function runs on to its end.
    if (!crowd.ok) state.SkipWithError("the controller did not build");
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            pf::Animator& a = *crowd.people[i];
            write(a, inputsFor(i, crowd.frame));
            // Read after this frame's writes but before the world steps, so the state seen is the
            // one the previous frame left.
            pf::AnimatorStateInfo s = a.currentState(0);
            sink += s.isName("out_car") ? s.normalizedTime : 0.f;
        }
        crowd.world.frame(1.f / 60.f);
        ++crowd.frame;
    }
    // Uses the sum, so the compiler cannot drop the state reads that feed it.
    benchmark::DoNotOptimize(sink);
    // The rate is characters times iterations over time, and the invert flag turns it into time
    // per character: 500 characters in a 1 ms frame give 2 microseconds each.
    state.counters["per_character"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AnimatorCrowdFrame(benchmark::State& state) {
    // Built once, on the first call, so the loop does not pay for turning names into handles.
    // Being static, they can be used in the lambda without a capture.
    static const pf::AnimParam kSpeed("speed"), kDx("direction_x"), kDz("direction_z"), kRot("rotation_y"),
        kGrounded("grounded"), kRun("run"), kDoing("doing"), kCondition("condition");
    runCrowdFrames(state, [](pf::Animator& a, const Inputs& in) {
        a.setFloat(kSpeed, in.speed);
        a.setFloat(kDx, in.dx);
        a.setFloat(kDz, in.dz);
        a.setFloat(kRot, in.rot);
        a.setBool(kGrounded, in.grounded);
        a.setBool(kRun, in.run);
        a.setInt(kDoing, in.doing);
        a.setInt(kCondition, in.condition);
    });
}
BENCHMARK(BM_AnimatorCrowdFrame)->ArgName("characters")->Arg(500)->Unit(benchmark::kMicrosecond);

// The same writes by name: each call hashes the name.
void BM_AnimatorCrowdFrameByName(benchmark::State& state) {
    // Keeps the values and the order of the calls in BM_AnimatorCrowdFrame, so the gap between the
    // two results is the cost of passing names.
    runCrowdFrames(state, [](pf::Animator& a, const Inputs& in) {
        a.setFloat("speed", in.speed);
        a.setFloat("direction_x", in.dx);
        a.setFloat("direction_z", in.dz);
        a.setFloat("rotation_y", in.rot);
        a.setBool("grounded", in.grounded);
        a.setBool("run", in.run);
        a.setInt("doing", in.doing);
        a.setInt("condition", in.condition);
    });
}
BENCHMARK(BM_AnimatorCrowdFrameByName)->ArgName("characters")->Arg(500)->Unit(benchmark::kMicrosecond);

// The animate phase alone (no writes, no rest of the frame).
void BM_AnimatorCrowdAnimateOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Crowd crowd(n);
    if (!crowd.ok) state.SkipWithError("the controller did not build");
    pf::AnimationSystem* sys = pf::AnimationSystem::of(crowd.world);
    // With no parameters written, speed, kick, doing and weapon keep their zero defaults and the
    // base layers stay in idle. This figure therefore holds no base-layer transitions.
    for (auto _ : state) sys->animate(crowd.world, 1.f / 60.f);
    state.counters["per_character"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatorCrowdAnimateOnly)->ArgName("characters")->Arg(500)->Unit(benchmark::kMicrosecond);

// The frame of the same world without animators: the part of the first figure that is not animation.
void BM_AnimatorCrowdFrameWithoutAnimators(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    pf::World world;
    for (int i = 0; i < n; ++i) world.createObject("man");
    // Matches the frame that Crowd runs in its constructor, so both worlds enter their timed loops
    // after one step.
    world.frame(1.f / 60.f);
    for (auto _ : state) world.frame(1.f / 60.f);
}
BENCHMARK(BM_AnimatorCrowdFrameWithoutAnimators)
    ->ArgName("characters")
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

// ---- people with the generated clips ----

// The bones of a person as the content generator builds them: (name, parent index, local position).
struct BoneSpec {
    const char* name;
    // An index into kPersonBones, or -1 for a bone that hangs directly from the person's root
    // object.
    int parent;
    pf::Vec3 position;
};
// A parent must stand before its children, because People looks it up among the bones already
// made. Positions add up along the chain: Head sits at 0.95 + 0 + 0.1 + 0.55 = 1.6 above the root
// object.
const BoneSpec kPersonBones[] = {
    {"Root_int", -1, {0, 0.95f, 0}},       {"Body_int", 0, {0, 0, 0}},
    {"Spine_int", 1, {0, 0.1f, 0}},        {"Head", 2, {0, 0.55f, 0}},
    {"UpperArm_L", 2, {-0.27f, 0.48f, 0}}, {"Hand_L", 4, {0, -0.3f, 0}},
    {"UpperArm_R", 2, {0.27f, 0.48f, 0}},  {"Hand_R", 6, {0, -0.3f, 0}},
    {"Thigh_L", 1, {-0.1f, -0.08f, 0}},    {"Calf_L", 8, {0, -0.44f, 0}},
    {"Thigh_R", 1, {0.1f, -0.08f, 0}},     {"Calf_R", 10, {0, -0.44f, 0}},
};

std::shared_ptr<pf::AnimatorController> peopleController(std::string& error) {
    static std::shared_ptr<pf::AnimatorController> c;
    // A loaded controller is kept for later calls, which then leave error untouched. A failed load
    // leaves c null, so the next call tries the file again.
    if (!c) c = pf::loadAnimatorControllerFile(CITY_CONTENT_DIR "/anim/man.json", error);
    return c;
}

// 100 people standing, walking, running, kicking and working in turn, their upper layers aiming now and
// then: the mix of states and cross-fades a street holds.
struct People {
    pf::World world;
    std::vector<pf::Animator*> people;
    int frame = 0;
    std::string error;

    // Stops early when a controller cannot be had, leaving people empty and the reason in error;
    // BM_PeopleAnimate checks for that. Without clips the states and transitions stay the same,
    // but there is no motion to sample.
    People(int n, bool withClips) {
        pf::setLogLevel(pf::LogLevel::Error);
        auto ctrl = peopleController(error);
        if (!ctrl) return;
        if (!withClips) {
            // Works on a copy, since the loaded controller is shared with later runs that need its
            // clips. The clip list and the states' clip names are cleared together, so no state
            // names a clip that is gone.
            pf::AnimatorControllerDef d = ctrl->definition();
            d.clips.clear();
            for (auto& l : d.layers)
                for (auto& s : l.states) s.clip.clear();
            ctrl = pf::AnimatorController::create(d, error);
            if (!ctrl) return;
        }
        for (int i = 0; i < n; ++i) {
            pf::Object* root = world.createObject("man");
            // Rows of ten, 2 units apart; the integer division picks the row, so person 37 stands
            // at x = 14, z = 6.
            root->transform().setPosition(
                {static_cast<float>(i % 10) * 2, 0, static_cast<float>(i / 10) * 2});
            std::vector<pf::Object*> bones;
            for (const BoneSpec& b : kPersonBones) {
                pf::Object* up = b.parent < 0 ? root : bones[static_cast<size_t>(b.parent)];
                pf::Object* bone = world.createObject(b.name, &up->transform());
                bone->transform().setLocalPosition(b.position);
                bones.push_back(bone);
            }
            // Added once the whole skeleton hangs under the root, and given its controller before
            // the first frame runs.
            auto* a = root->addComponent<pf::Animator>();
            a->controller.ptr = ctrl;
            people.push_back(a);
        }
        world.frame(1.f / 60.f);
    }
};

void writePeople(People& p) {
    static const pf::AnimParam kSpeed("speed"), kRun("run"), kDoing("doing"), kKick("kick"), kFire("fire");
    for (size_t i = 0; i < p.people.size(); ++i) {
        pf::Animator& a = *p.people[i];
        // Each person runs 37 frames ahead of the one before, in a cycle of 600 frames. Person 10
        // at frame 0 has t = 370, which falls in the work span: doing is 7, speed and kick are 0.
        const int t = (p.frame + static_cast<int>(i) * 37) % 600;
        // 0-2 s walk, 2-4 s run, 4-5 s stand, 5-6 s kick, 6-8 s work, 8-10 s stand.
        const bool moving = t < 240;
        a.setFloat(kSpeed, moving ? 2.f : 0.f);
        a.setBool(kRun, t >= 120 && t < 240);
        a.setInt(kDoing, t >= 300 && t < 360 ? 1 : t >= 360 && t < 480 ? 7 : 0);
        // Spreads the three kicks over the crowd by index: person 4 gets 1 + 4 % 3 = 2.
        a.setInt(kKick, t >= 300 && t < 360 ? 1 + static_cast<int>(i % 3) : 0);
        // True for t from 100 to 199 and from 400 to 499. These spans cross the changes from walk
        // to run and from work to standing, so the upper layer changes at other moments than the
        // base.
        a.setBool(kFire, (t / 100) % 3 == 1);
    }
}

// The animate phase of 100 people: states, transitions, and every bone sampled, blended and written.
void BM_PeopleAnimate(benchmark::State& state) {
    People p(static_cast<int>(state.range(0)), state.range(1) != 0);
    // Reports the load or build error as the reason for the skip; the loop below then makes no
    // passes.
    if (p.people.empty()) state.SkipWithError(("the people's controller: " + p.error).c_str());
    pf::AnimationSystem* sys = pf::AnimationSystem::of(p.world);
    for (auto _ : state) {
        // The writes are kept off the clock, so the figure covers animate() alone while the
        // parameters still change from frame to frame.
        state.PauseTiming();
        writePeople(p);
        ++p.frame;
        state.ResumeTiming();
        sys->animate(p.world, 1.f / 60.f);
    }
    state.counters["per_person"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The second argument switches the clips on or off; the difference between the two results is what
// the clips add to states and transitions.
BENCHMARK(BM_PeopleAnimate)
    ->ArgNames({"people", "clips"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

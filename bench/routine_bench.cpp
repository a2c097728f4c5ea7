// Routines that wait for the next frame in a loop: the cost of one frame that resumes all of them.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/runtime/world.h"

namespace {

class RoutineHost : public pf::Component {
    PF_COMPONENT(RoutineHost)
  public:
    int steps = 0;

    static void reflect(pf::TypeBuilder<RoutineHost>& t) { t.PF_FIELD(steps); }

    pf::Routine everyFrame() {
        for (;;) {
            ++steps;
            co_await pf::nextFrame();
        }
    }
};

// The world runs `hosts` components, each with `n / hosts` routines.
void BM_RoutinesNextFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int hosts = static_cast<int>(state.range(1));
    pf::registerComponent<RoutineHost>();
    pf::World world;
    std::vector<RoutineHost*> owners;
    for (int h = 0; h < hosts; ++h) owners.push_back(world.createObject("host")->addComponent<RoutineHost>());
    for (int i = 0; i < n; ++i) {
        RoutineHost* o = owners[static_cast<size_t>(i % hosts)];
        o->startRoutine(o->everyFrame());
    }
    world.frame(1.f / 60.f);
    int before = 0;
    for (auto* o : owners) before += o->steps;
    for (auto _ : state) world.frame(1.f / 60.f);
    int after = 0;
    for (auto* o : owners) after += o->steps;
    if (after - before != n * state.iterations()) state.SkipWithError("a routine missed a frame");
    state.counters["per_routine"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutinesNextFrame)
    ->ArgNames({"routines", "hosts"})
    ->Args({1000, 1})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMicrosecond);

// The same world without routines, for the frame's own share.
void BM_RoutinesNone(benchmark::State& state) {
    const int hosts = static_cast<int>(state.range(0));
    pf::registerComponent<RoutineHost>();
    pf::World world;
    for (int h = 0; h < hosts; ++h) world.createObject("host")->addComponent<RoutineHost>();
    world.frame(1.f / 60.f);
    for (auto _ : state) world.frame(1.f / 60.f);
}
BENCHMARK(BM_RoutinesNone)->ArgName("hosts")->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// A whole frame of a world of 1,000 objects, each with one component that moves it in its update.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/runtime/world.h"

namespace {

class FrameMover : public pf::Component {
    PF_COMPONENT(FrameMover)
  public:
    pf::Vec3 velocity{0, 0, 1};  // m/s
    float travelled = 0;         // metres

    static void reflect(pf::TypeBuilder<FrameMover>& t) { t.PF_FIELD(velocity).PF_FIELD(travelled); }
    void update() override {
        pf::Vec3 step = velocity * world().time().deltaTime;
        transform().setPosition(transform().position() + step);
        travelled += step.length();
    }
};

void BM_FrameUpdaters(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    pf::registerComponent<FrameMover>();
    pf::World world;
    std::vector<FrameMover*> movers;
    for (int i = 0; i < n; ++i) {
        auto* m = world.createObject("mover")->addComponent<FrameMover>();
        m->velocity = {static_cast<float>(i % 7), 0, 1};
        movers.push_back(m);
    }
    world.frame(1.f / 60.f);
    for (auto _ : state) world.frame(1.f / 60.f);
    if (movers.front()->travelled <= 0) state.SkipWithError("updates did not run");
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdaters)->ArgName("objects")->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameEmptyWorld(benchmark::State& state) {
    pf::World world;
    world.frame(1.f / 60.f);
    for (auto _ : state) world.frame(1.f / 60.f);
}
BENCHMARK(BM_FrameEmptyWorld);

}  // namespace

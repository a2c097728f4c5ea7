// Handle resolution: Ref<T>::get() on a live target, on one pending destruction (its slot invalidated but
// not yet released) and on one freed (its slot's generation moved on, maybe reused).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/runtime/world.h"

namespace {

class RefTarget : public pf::Component {
    PF_COMPONENT(RefTarget)
  public:
    int hits = 0;

    static void reflect(pf::TypeBuilder<RefTarget>& t) { t.PF_FIELD(hits); }
};

struct RefWorld {
    pf::World world;
    RefTarget* target = nullptr;

    RefWorld() {
        pf::registerComponent<RefTarget>();
        target = world.createObject("target")->addComponent<RefTarget>();
        world.frame(1.f / 60.f);
    }
};

void BM_RefGetLive(benchmark::State& state) {
    RefWorld w;
    const pf::Ref<RefTarget> ref(w.target);
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    if (!ref.get()) state.SkipWithError("live handle read null");
}
BENCHMARK(BM_RefGetLive);

void BM_RefGetLiveObject(benchmark::State& state) {
    RefWorld w;
    const pf::Ref<pf::Object> ref(&w.target->object());
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    if (!ref.get()) state.SkipWithError("live handle read null");
}
BENCHMARK(BM_RefGetLiveObject);

void BM_RefGetPendingDestroy(benchmark::State& state) {
    RefWorld w;
    const pf::Ref<RefTarget> ref(w.target);
    w.world.destroy(&w.target->object());
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    if (ref.get()) state.SkipWithError("pending handle read live");
}
BENCHMARK(BM_RefGetPendingDestroy);

void BM_RefGetStale(benchmark::State& state) {
    RefWorld w;
    const pf::Ref<RefTarget> ref(w.target);
    w.world.destroy(&w.target->object());
    w.world.frame(1.f / 60.f);
    // The freed slot is taken again, as it would be in play, so only the generation tells them apart.
    w.world.createObject("reuse")->addComponent<RefTarget>();
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    if (ref.get()) state.SkipWithError("stale handle read live");
}
BENCHMARK(BM_RefGetStale);

// Many handles in turn, so the handle table is read from memory rather than one cached line.
void BM_RefGetLiveMany(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    pf::registerComponent<RefTarget>();
    pf::World world;
    std::vector<pf::Ref<RefTarget>> refs;
    for (int i = 0; i < n; ++i) refs.emplace_back(world.createObject("target")->addComponent<RefTarget>());
    world.frame(1.f / 60.f);
    for (auto _ : state)
        for (const auto& r : refs) benchmark::DoNotOptimize(r.get());
    state.counters["per_get"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefGetLiveMany)->Arg(10000);

}  // namespace

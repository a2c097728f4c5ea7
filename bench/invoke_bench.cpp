// Delayed calls: scheduling, a frame in which many fall due, and frames in which one falls due among many
// pending. Pending calls sit in a binary heap, so firing a due call should grow as log n with the number
// pending; BM_InvokeFireOneDue shows it over 1k..1M.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "platform/runtime/world.h"

namespace {

// A power of two, so due times and the game clock add up exactly and each frame fires exactly one call.
constexpr float kDt = 1.f / 64.f;  // seconds

class InvokeTarget : public pf::Component {
    PF_COMPONENT(InvokeTarget)
  public:
    int ticks = 0;

    static void reflect(pf::TypeBuilder<InvokeTarget>& t) { t.PF_FIELD(ticks).PF_OP(BenchTick); }
    void BenchTick() { ++ticks; }
};

struct InvokeWorld {
    std::unique_ptr<pf::World> world = std::make_unique<pf::World>();
    InvokeTarget* target = nullptr;

    InvokeWorld() {
        pf::registerComponent<InvokeTarget>();
        target = world->createObject("timers")->addComponent<InvokeTarget>();
        world->frame(kDt);
    }
};

// Due times inside the next frame, in a scrambled order so the heap does real work.
double scrambledDelay(int i, int n) {
    return static_cast<double>((static_cast<int64_t>(i) * 7919) % n) * (kDt / static_cast<double>(n));
}

// `n` calls into a world that has run calls before (the heap's storage is warm), fired untimed after.
void BM_InvokeSchedule(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    static const pf::Op op("BenchTick");
    InvokeWorld w;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) w.world->invoke(*w.target, op, scrambledDelay(i, n));
        state.PauseTiming();
        if (w.world->pendingInvokeCount() != static_cast<size_t>(n)) state.SkipWithError("calls missing");
        w.world->frame(kDt);
        state.ResumeTiming();
    }
    if (w.target->ticks != state.iterations() * n) state.SkipWithError("not every call fired");
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InvokeSchedule)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One frame in which all `n` pending calls fall due, at scrambled due times inside the frame.
void BM_InvokeFireMany(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    static const pf::Op op("BenchTick");
    InvokeWorld w;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) w.world->invoke(*w.target, op, scrambledDelay(i, n));
        state.ResumeTiming();
        w.world->frame(kDt);
    }
    if (w.target->ticks != state.iterations() * n) state.SkipWithError("not every call fired");
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InvokeFireMany)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Steady state: `n` repeating calls, staggered one frame apart with a period of n frames, so every frame
// fires exactly one and reschedules it. Frame time here is the whole frame of a world with one component.
void BM_InvokeFireOneDue(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    static const pf::Op op("BenchTick");
    InvokeWorld w;
    for (int i = 0; i < n; ++i) w.world->invoke(*w.target, op, (i + 1) * static_cast<double>(kDt), n * kDt);
    const int before = w.target->ticks;
    for (auto _ : state) w.world->frame(kDt);
    if (w.target->ticks - before != state.iterations()) state.SkipWithError("not one call per frame");
    if (w.world->pendingInvokeCount() != static_cast<size_t>(n)) state.SkipWithError("pending count moved");
    state.SetComplexityN(n);
}
BENCHMARK(BM_InvokeFireOneDue)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

// The same frame with nothing pending: the constant under the figures above.
void BM_InvokeFrameNothingPending(benchmark::State& state) {
    InvokeWorld w;
    for (auto _ : state) w.world->frame(kDt);
}
BENCHMARK(BM_InvokeFrameNothingPending);

}  // namespace

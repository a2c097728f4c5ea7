// A message by name against a virtual call doing the same work. The budget for a message is three
// virtual calls plus one hash-free table lookup; BM_MessageRatio reports the ratio from interleaved batches
// so both sides see the same machine state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <variant>
#include <vector>

#include "platform/runtime/world.h"

namespace {

// The virtual side of the comparison lives on the component itself, so both calls touch the same object.
class MsgReceiverBase : public pf::Component {
  public:
    virtual void add(int n) = 0;
};

class MsgReceiver : public MsgReceiverBase {
    PF_COMPONENT(MsgReceiver)
  public:
    int total = 0;

    static void reflect(pf::TypeBuilder<MsgReceiver>& t) {
        t.PF_FIELD(total).op<&MsgReceiver::Add>("BenchAdd");
    }
    void Add(int n) { total += n; }
    void add(int n) override { total += n; }
};

// A second override keeps the compiler from proving there is only one target and inlining it.
class MsgReceiverAlt : public MsgReceiverBase {
    PF_COMPONENT(MsgReceiverAlt)
  public:
    int total = 0;

    static void reflect(pf::TypeBuilder<MsgReceiverAlt>& t) { t.PF_FIELD(total); }
    void add(int n) override { total -= n; }
};

struct MessageFixture {
    pf::World world;
    pf::Object* object = nullptr;
    MsgReceiver* receiver = nullptr;

    MessageFixture() {
        pf::registerComponent<MsgReceiver>();
        pf::registerComponent<MsgReceiverAlt>();
        object = world.createObject("receiver");
        receiver = object->addComponent<MsgReceiver>();
        world.frame(1.f / 60.f);  // past its start, as a receiver in play would be
    }
};

void BM_VirtualCall(benchmark::State& state) {
    MessageFixture f;
    MsgReceiverBase* target = f.receiver;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        target->add(1);
    }
    benchmark::DoNotOptimize(f.receiver->total);
}
BENCHMARK(BM_VirtualCall);

// What dispatch by an interned id needs besides the call: the type's table entry for the id.
void BM_OpTableLookup(benchmark::State& state) {
    MessageFixture f;
    pf::Component* target = f.receiver;
    const pf::Op op("BenchAdd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        benchmark::DoNotOptimize(target->typeInfo().op(op.id));
    }
}
BENCHMARK(BM_OpTableLookup);

void BM_MessageInternedOp(benchmark::State& state) {
    MessageFixture f;
    static const pf::Op op("BenchAdd");
    const pf::Value arg = 1;
    for (auto _ : state) benchmark::DoNotOptimize(f.object->sendMessage(op, arg));
    if (f.receiver->total == 0) state.SkipWithError("the message was not received");
}
BENCHMARK(BM_MessageInternedOp);

// The convenient spelling: the literal becomes an Op, interned (hashed) on every call.
void BM_MessageStringLiteral(benchmark::State& state) {
    MessageFixture f;
    const pf::Value arg = 1;
    for (auto _ : state) benchmark::DoNotOptimize(f.object->sendMessage("BenchAdd", arg));
    if (f.receiver->total == 0) state.SkipWithError("the message was not received");
}
BENCHMARK(BM_MessageStringLiteral);

// By handle through the world: one handle resolution on top of the message.
void BM_MessageWorldSend(benchmark::State& state) {
    MessageFixture f;
    static const pf::Op op("BenchAdd");
    const pf::Value arg = 1;
    const pf::Ref<pf::Object> target(f.object);
    for (auto _ : state) benchmark::DoNotOptimize(f.world.send(target, op, arg));
    if (f.receiver->total == 0) state.SkipWithError("the message was not received");
}
BENCHMARK(BM_MessageWorldSend);

// Where a message's time goes: the registered operation called directly, without the send around it.
void BM_OpFunctionDirect(benchmark::State& state) {
    MessageFixture f;
    pf::Component* target = f.receiver;
    const pf::OpFn* fn = target->typeInfo().op(pf::Op("BenchAdd").id);
    const pf::Value arg = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        benchmark::DoNotOptimize((*fn)(*target, arg));
    }
}
BENCHMARK(BM_OpFunctionDirect);

// Not platform code: a sketch of the dispatch the report proposes, to show the budget is reachable. The
// table holds plain function pointers whose thunk has the member call inlined, and the sender reaches the
// table through a pointer kept beside the component instead of a virtual call.
template <auto Fn>
bool sketchThunk(pf::Component& c, const pf::Value& v) {
    const int* a = std::get_if<int>(&v);
    if (!a) return false;
    (static_cast<MsgReceiver&>(c).*Fn)(*a);
    return true;
}

void BM_SketchThunkDispatch(benchmark::State& state) {
    MessageFixture f;
    using Thunk = bool (*)(pf::Component&, const pf::Value&);
    const pf::OpId id = pf::Op("BenchAdd").id;
    std::vector<Thunk> table(id + 1, nullptr);
    table[id] = &sketchThunk<&MsgReceiver::Add>;
    struct Slot {
        pf::Component* component;
        const std::vector<Thunk>* ops;
    };
    std::vector<Slot> components{{f.receiver, &table}};
    const pf::Value arg = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(components.data());
        bool answered = false;
        for (const Slot& s : components)
            if (id < s.ops->size())
                if (Thunk t = (*s.ops)[id]) answered |= t(*s.component, arg);
        benchmark::DoNotOptimize(answered);
    }
}
BENCHMARK(BM_SketchThunkDispatch);

// Interleaved batches of the four; the reported time is that of the batch of 1,000 interned messages, the
// counters give each call and the ratios. Separate runs of the single benchmarks above drift with the
// machine's clock; the ratio from one loop does not.
void BM_MessageRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 1000;
    MessageFixture f;
    static const pf::Op op("BenchAdd");
    const pf::Value arg = 1;
    MsgReceiverBase* target = f.receiver;
    double virtualSeconds = 0, messageSeconds = 0, lookupSeconds = 0, literalSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(target);
            target->add(1);
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(f.object->sendMessage(op, arg));
        auto t2 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            pf::Component* c = target;
            benchmark::DoNotOptimize(c);
            benchmark::DoNotOptimize(c->typeInfo().op(op.id));
        }
        auto t3 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(f.object->sendMessage("BenchAdd", arg));
        auto t4 = Clock::now();
        virtualSeconds += std::chrono::duration<double>(t1 - t0).count();
        messageSeconds += std::chrono::duration<double>(t2 - t1).count();
        lookupSeconds += std::chrono::duration<double>(t3 - t2).count();
        literalSeconds += std::chrono::duration<double>(t4 - t3).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double v = virtualSeconds / calls * 1e9, m = messageSeconds / calls * 1e9,
                 l = lookupSeconds / calls * 1e9, s = literalSeconds / calls * 1e9;
    state.counters["virtual_ns"] = v;
    state.counters["lookup_ns"] = l;
    state.counters["message_ns"] = m;
    state.counters["literal_ns"] = s;
    state.counters["ratio"] = m / v;
    state.counters["literal_ratio"] = s / v;
    // At most 1 meets the target: message <= 3 x virtual call + table lookup.
    state.counters["of_budget"] = m / (3 * v + l);
}
BENCHMARK(BM_MessageRatio)->UseManualTime();

}  // namespace

// Instantiating a 50-object template from an asset library and destroying the copy, the frame freeing it.
// The second argument fills the world with other objects first: freeing scans world-wide lists, so the
// cost of a spawn should not depend on how much else is alive, and this shows whether it does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"

namespace {

class TplBody : public pf::Component {
    PF_COMPONENT(TplBody)
  public:
    pf::Vec3 velocity{0, 0, 0};  // m/s
    float mass = 1;              // kg
    int lane = 0;

    static void reflect(pf::TypeBuilder<TplBody>& t) { t.PF_FIELD(velocity).PF_FIELD(mass).PF_FIELD(lane); }
};

class TplLabel : public pf::Component {
    PF_COMPONENT(TplLabel)
  public:
    std::string label;
    bool highlighted = false;
    pf::Ref<pf::Object> target;  // another object of the same copy

    static void reflect(pf::TypeBuilder<TplLabel>& t) {
        t.PF_FIELD(label).PF_FIELD(highlighted).PF_FIELD(target);
    }
};

class TplHealth : public pf::Component {
    PF_COMPONENT(TplHealth)
  public:
    float health = 100;     // points
    float maxHealth = 100;  // points
    int team = 0;

    static void reflect(pf::TypeBuilder<TplHealth>& t) {
        t.PF_FIELD(health).PF_FIELD(maxHealth).PF_FIELD(team);
    }
};

constexpr int kTemplateObjects = 50;

// A tree (object k under k / 2): every object has a body, even ones a label aiming at the root, every third
// one a health.
pf::Json templateObjects() {
    pf::Json objs = pf::Json::array();
    for (int id = 1; id <= kTemplateObjects; ++id) {
        pf::Json comps = pf::Json::array();
        comps.push_back({{"type", "TplBody"},
                         {"fields", {{"velocity", {0.5 * id, 0, 1}}, {"mass", 2.5}, {"lane", id % 4}}}});
        if (id % 2 == 0)
            comps.push_back({{"type", "TplLabel"},
                             {"fields",
                              {{"label", "part " + std::to_string(id)},
                               {"highlighted", id % 4 == 0},
                               {"target", {{"ref", 1}}}}}});
        if (id % 3 == 0)
            comps.push_back(
                {{"type", "TplHealth"}, {"fields", {{"health", 80}, {"maxHealth", 120}, {"team", id % 2}}}});
        pf::Json o = {{"id", id},
                      {"name", "part" + std::to_string(id)},
                      {"position", {id * 0.25, 0, -id * 0.5}},
                      {"rotation", {0, id * 7.0, 0}},
                      {"components", std::move(comps)}};
        if (id > 1) o["parent"] = id / 2;
        objs.push_back(std::move(o));
    }
    return objs;
}

void BM_TemplateInstantiateDestroy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int background = static_cast<int>(state.range(0));
    pf::registerComponent<TplBody>();
    pf::registerComponent<TplLabel>();
    pf::registerComponent<TplHealth>();

    pf::World world;
    pf::AssetLibrary lib;
    pf::Json templates = {{"block", {{"objects", templateObjects()}}}};
    if (auto err = pf::addTemplates(world, templates, "bench", lib)) {
        state.SkipWithError(err->c_str());
        return;
    }
    auto tpl = lib.get<pf::Template>("block");
    for (int i = 0; i < background; ++i) world.createObject("other")->addComponent<TplBody>();
    world.frame(1.f / 60.f);
    const size_t baseline = world.objectCount();

    double instantiateSeconds = 0, freeSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        pf::Object* copy = pf::instantiate(world, *tpl, {}, &lib);
        auto t1 = Clock::now();
        world.destroy(copy);
        world.frame(1.f / 60.f);
        auto t2 = Clock::now();
        instantiateSeconds += std::chrono::duration<double>(t1 - t0).count();
        freeSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (!copy) {
            state.SkipWithError("instantiate failed");
            break;
        }
    }
    if (world.objectCount() != baseline) state.SkipWithError("copies were not freed");
    const double it = static_cast<double>(state.iterations());
    state.counters["instantiate_us"] = instantiateSeconds / it * 1e6;
    state.counters["destroy_frame_us"] = freeSeconds / it * 1e6;
    state.counters["per_object_us"] = (instantiateSeconds + freeSeconds) / it / kTemplateObjects * 1e6;
}
BENCHMARK(BM_TemplateInstantiateDestroy)
    ->ArgName("others")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// The frame alone in the same worlds, so the destroy share can be read off the figures above.
void BM_TemplateWorldFrame(benchmark::State& state) {
    const int background = static_cast<int>(state.range(0));
    pf::registerComponent<TplBody>();
    pf::World world;
    for (int i = 0; i < background; ++i) world.createObject("other")->addComponent<TplBody>();
    world.frame(1.f / 60.f);
    for (auto _ : state) world.frame(1.f / 60.f);
}
BENCHMARK(BM_TemplateWorldFrame)
    ->ArgName("others")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

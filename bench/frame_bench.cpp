// The demo city's whole frame with a crowd, beside the raw-Bullet floor (../shared/bench/anchor-bullet).
// The generated City is loaded as the headless game loads it; its people (the player and the pavement
// people) are copied onto the street south of the middle block until there are 50 or 100, no cars are
// added, and nobody is given input: the crowd stands idle. Then frames of 1/60 s are timed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_city.h"
#include "characters/sc_man.h"
#include "platform/scene/scene_io.h"

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr int kSettleFrames = 120;  // the copies land and every start has run before timing

struct City : bench::BenchCity {
    std::vector<pf::Object*> people() const {
        std::vector<pf::Object*> out;
        for (pf::Object* o : world->rootObjects())
            if (o->getComponent<city::sc_man>()) out.push_back(o);
        return out;
    }

    // Copies of the pavement people, in turn, on a 2 m grid in the street south of the middle block (the
    // generator puts the first of them, a "man_cop", 12 m east of the block's centre on its south pavement).
    bool populate(int count) {
        std::vector<pf::Object*> originals;
        pf::Object* cop = nullptr;
        for (pf::Object* o : people()) {
            if (o->compareTag("Player")) continue;
            originals.push_back(o);
            if (!cop && o->name() == "man_cop") cop = o;
        }
        if (originals.empty() || !cop) {
            error = "no pavement people in the City";
            return false;
        }
        const pf::Vec3 at = cop->transform().position();
        const float blockX = at.x - 12, streetZ = at.z + 18.5f - 25;  // the street's middle line
        int have = static_cast<int>(people().size()), made = 0;
        while (have < count) {
            const int col = made % 21, row = made / 21;
            if (row >= 5) {
                error = "the street holds at most 105 copies";
                return false;
            }
            pf::InstantiateArgs args;
            args.position = pf::Vec3{blockX - 20 + 2.f * static_cast<float>(col), at.y,
                                     streetZ - 4 + 2.f * static_cast<float>(row)};
            if (!pf::instantiate(*world, *originals[static_cast<size_t>(made) % originals.size()], args)) {
                error = "a copy failed";
                return false;
            }
            ++made;
            ++have;
        }
        return true;
    }
};

void BM_CityFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    City city;
    if (!city.error.empty() || !city.populate(count)) {
        state.SkipWithError(city.error.c_str());
        return;
    }
    for (int i = 0; i < kSettleFrames; ++i) city.world->frame(kDt);
    const size_t people = city.people().size();
    for (auto _ : state) city.world->frame(kDt);
    state.counters["people"] = static_cast<double>(people);
    state.counters["objects"] = static_cast<double>(city.world->objectCount());
}
BENCHMARK(BM_CityFrame)->ArgName("people")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

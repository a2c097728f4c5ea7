// citygame: runs the game. Until the window exists every run is headless:
//   citygame --headless --scene NAME|FILE (--frames N | --seconds S) [--dt SECONDS] [--seed N]
//            [--input SCRIPT] [--dump FILE] [--hash] [--data-dir DIR] [--build-list FILE] [--dev]
// Exit status 0 only when the run went as asked; 2 for bad flags, a missing scene or a bad file.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "app/citygame/registration.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/script_source.h"
#include "platform/prefs/data_dir.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"

namespace {

struct Options {
    bool headless = false;
    std::string scene;
    std::optional<long> frames;
    std::optional<double> seconds;
    double dt = 1.0 / 60.0;
    uint64_t seed = 1;
    std::string input;
    std::string dump;
    bool hash = false;
    std::string dataDir;
    std::string buildList;
    bool dev = false;
};

int fail(const std::string& msg) {
    std::fprintf(stderr, "citygame: %s\n", msg.c_str());
    return 2;
}

bool parseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

// Decimal digits only: a count or a seed must not go through a double (it would lose digits or overflow).
bool parseWhole(const std::string& s, uint64_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

std::optional<std::string> parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        auto need = [&](std::string& dst) -> std::optional<std::string> {
            auto v = value();
            if (!v) return a + " needs a value";
            dst = *v;
            return std::nullopt;
        };
        auto number = [&](double& dst, double min, const char* what) -> std::optional<std::string> {
            auto v = value();
            if (!v || !parseNumber(*v, dst) || dst < min) return a + " needs " + what;
            return std::nullopt;
        };
        auto whole = [&](uint64_t& dst) -> std::optional<std::string> {
            auto v = value();
            if (!v || !parseWhole(*v, dst)) return a + " needs a whole number (0 or more)";
            return std::nullopt;
        };
        std::optional<std::string> err;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--hash")
            o.hash = true;
        else if (a == "--dev")
            o.dev = true;
        else if (a == "--scene")
            err = need(o.scene);
        else if (a == "--input")
            err = need(o.input);
        else if (a == "--dump")
            err = need(o.dump);
        else if (a == "--data-dir")
            err = need(o.dataDir);
        else if (a == "--build-list")
            err = need(o.buildList);
        else if (a == "--frames") {
            uint64_t n = 0;
            err = whole(n);
            if (!err && n > static_cast<uint64_t>(std::numeric_limits<long>::max()))
                err = "--frames is too large";
            if (!err) o.frames = static_cast<long>(n);
        } else if (a == "--seconds") {
            double d;
            err = number(d, 0, "a number of seconds (0 or more)");
            if (!err) o.seconds = d;
        } else if (a == "--dt") {
            err = number(o.dt, 1e-6, "a frame time in seconds (at least 0.000001)");
        } else if (a == "--seed") {
            err = whole(o.seed);
        } else if (a == "--help" || a == "-h") {
            return std::string("usage");
        } else {
            err = "unknown flag " + a;
        }
        if (err) return err;
    }
    if (o.frames && o.seconds) return std::string("give --frames or --seconds, not both");
    return std::nullopt;
}

std::string defaultBuildList(const char* argv0) {
    // The content program writes the demo build list next to the executables of the build tree.
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::path(argv0);
    auto candidate = exe.parent_path().parent_path() / "content" / "buildlist.json";
    return std::filesystem::exists(candidate, ec) ? candidate.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (auto err = parse(argc, argv, o)) {
        if (*err == "usage") {
            std::printf(
                "usage: citygame --headless --scene NAME|FILE (--frames N | --seconds S) [--dt SECONDS]\n"
                "                [--seed N] [--input SCRIPT] [--dump FILE] [--hash] [--data-dir DIR]\n"
                "                [--build-list FILE] [--dev]\n");
            return 0;
        }
        return fail(*err);
    }
    if (!o.headless) {
        // No window backend yet: a run without --headless is a headless run.
        o.headless = true;
    }

    citygame::registerAllComponents();

    auto dataDir = pf::resolveDataDir("citygame", o.dataDir);
    if (!dataDir) return fail("no usable data folder (give --data-dir DIR)");
    auto prefs = pf::Prefs::openInDir(*dataDir);

    pf::World world(o.seed);
    world.setPrefs(prefs.get());
    world.developerMode = o.dev;
    world.time().targetFrameRate = 60;
    auto& scenes = pf::SceneManager::install(world);

    std::string buildList = o.buildList.empty() ? defaultBuildList(argv[0]) : o.buildList;
    if (!buildList.empty())
        if (auto err = scenes.loadBuildList(buildList)) return fail(*err);
    std::string scene = o.scene;
    if (scene.empty()) {
        if (scenes.indexOf("City") < 0) return fail("no scene given and no demo city in the build list");
        scene = "City";
    }

    if (!o.input.empty()) {
        auto script = pf::InputScript::loadFile(o.input);
        if (!script.ok()) return fail(script.error);
        world.addService(std::make_unique<pf::ScriptedInput>(std::move(*script.script)));
    }

    if (auto err = scenes.loadNow(scene)) return fail(*err);

    long frames = o.frames    ? *o.frames
                  : o.seconds ? static_cast<long>(std::ceil(*o.seconds / o.dt - 1e-9))
                              : 600;
    float dt = static_cast<float>(o.dt);
    double worst = 0, total = 0;
    auto wallStart = std::chrono::steady_clock::now();
    for (long i = 0; i < frames && !world.quitRequested(); ++i) {
        auto t0 = std::chrono::steady_clock::now();
        world.frame(dt);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total += ms;
        worst = std::max(worst, ms);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    int status = 0;
    if (!o.dump.empty()) {
        std::ofstream out(o.dump, std::ios::binary | std::ios::trunc);
        out << pf::dumpWorld(world, scenes.activeSceneName())
                   .dump(1, ' ', false, pf::Json::error_handler_t::replace)
            << "\n";
        if (!out) status = fail("cannot write " + o.dump);
    }
    std::printf("frames %ld, simulated %.3f s, wall %.3f s, mean frame %.3f ms, worst frame %.3f ms\n",
                static_cast<long>(world.time().frameCount), world.time().time, wall,
                frames ? total / static_cast<double>(frames) : 0.0, worst);
    if (o.hash)
        std::printf("hash %016llx\n",
                    static_cast<unsigned long long>(pf::stateHash(world, scenes.activeSceneName())));
    world.quit();
    if (!prefs->flush()) status = status ? status : 1;
    return status;
}

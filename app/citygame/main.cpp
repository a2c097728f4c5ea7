// citygame: runs the game in a window, or headless, or offscreen for a screenshot (`citygame --help` lists
// every flag). A window needs a display; it runs on real frame times until closed (or for the frames or
// seconds given). Headless and screenshot runs use the fixed frame time --dt. A screenshot run draws with
// OpenGL offscreen (EGL) at --width x --height and writes the last frame as a PNG.
// Headless, screenshot and scripted runs keep settings in memory unless --data-dir is given, so they never
// change the player's saved game; the window build uses the real save folder.
// Exit status 0 only when the run went as asked (closing the window counts); 2 for bad flags, no display,
// a missing scene, a bad file or a settings store that cannot be written; 1 when no OpenGL context can be
// had.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/citygame/ads_placeholder.h"
#include "app/citygame/registration.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/base/json_read.h"
#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/input/input_bindings.h"
#include "platform/net/data_folder.h"
#include "platform/prefs/data_dir.h"
#include "platform/render/gl_backend.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/render/window.h"
#include "platform/runtime/scripted_input.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/ads_service.h"
#include "platform/services/system_browser.h"

namespace {

enum class Mode { Window, Headless, Screenshot };

struct Options {
    bool headless = false;
    std::string screenshot;
    int width = 1280;  // pixels of the window or the offscreen screen
    int height = 720;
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
    bool help = false;
    bool version = false;
};

constexpr const char* kVersionText = "citygame 1.0 (scene format 1, input script 1)";
// Longer runs are refused: at the smallest frame time the frame count would not fit.
constexpr double kMaxSeconds = 1e6;
constexpr double kMaxDt = 1.0;

// One line, whatever the message holds: values echoed in it are shortened where they are put in, and the
// whole line is bounded here.
int fail(const std::string& msg, int status = 2) {
    std::fprintf(stderr, "citygame: %s\n", pf::shortForLine(msg, 1000).c_str());
    return status;
}

std::string echo(const std::string& v) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    return std::string("'").append(pf::shortForLine(v)).append("'");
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
            if (!v) return echo(a) + " needs a value";
            dst = *v;
            return std::nullopt;
        };
        auto number = [&](double& dst, double min, double max,
                          const char* what) -> std::optional<std::string> {
            auto v = value();
            if (!v) return a + " needs " + what;
            if (!parseNumber(*v, dst) || dst < min || dst > max)
                return a + " needs " + what + ", not " + echo(*v);
            return std::nullopt;
        };
        auto whole = [&](uint64_t& dst) -> std::optional<std::string> {
            auto v = value();
            if (!v) return a + " needs a whole number (0 or more)";
            if (!parseWhole(*v, dst)) return a + " needs a whole number (0 or more), not " + echo(*v);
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
        else if (a == "--screenshot") {
            err = need(o.screenshot);
            if (!err && o.screenshot.empty()) err = "--screenshot needs a file name";
        } else if (a == "--width" || a == "--height") {
            uint64_t n = 0;
            err = whole(n);
            if (!err && (n < 1 || n > 16384)) err = a + " needs a whole number of pixels from 1 to 16384";
            if (!err) (a == "--width" ? o.width : o.height) = static_cast<int>(n);
        } else if (a == "--frames") {
            uint64_t n = 0;
            err = whole(n);
            if (!err && n > static_cast<uint64_t>(std::numeric_limits<long>::max()))
                err = "--frames is too large";
            if (!err) o.frames = static_cast<long>(n);
        } else if (a == "--seconds") {
            double d;
            err = number(d, 0, kMaxSeconds, "a number of seconds from 0 to 1000000");
            if (!err) o.seconds = d;
        } else if (a == "--dt") {
            err = number(o.dt, 1e-6, kMaxDt, "a frame time in seconds from 0.000001 to 1");
        } else if (a == "--seed") {
            err = whole(o.seed);
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            err = "unknown flag " + echo(a) + " (see --help)";
        }
        if (err) return err;
    }
    if (o.frames && o.seconds) return std::string("give --frames or --seconds, not both");
    if (o.seconds && *o.seconds / o.dt > 1e12)
        return std::string("--seconds over --dt gives too many frames");
    return std::nullopt;
}

void printHelp(const std::string& buildList) {
    std::printf(
        "usage: citygame [--headless | --screenshot FILE] [--scene NAME|FILE] [--frames N | --seconds S]\n"
        "                [flags]\n"
        "Runs the city game. Without --headless or --screenshot it opens a window (a display is needed).\n"
        "\n"
        "  --scene NAME|FILE  scene to start: a name of the build list or a scene file (default \"City\")\n"
        "  --headless         run without a window, audio or OpenGL\n"
        "  --screenshot FILE  draw offscreen with OpenGL (EGL) and write the last frame as a PNG\n"
        "  --frames N         run N frames (headless default 600; a window runs until closed)\n"
        "  --seconds S        run S seconds of game time (0 to 1000000), instead of --frames\n"
        "  --dt SECONDS       fixed frame time of headless and screenshot runs (default 1/60, at most 1)\n"
        "  --width PX         window or screenshot width, 1 to 16384 (default 1280)\n"
        "  --height PX        window or screenshot height, 1 to 16384 (default 720)\n"
        "  --seed N           seed of the world's random generator (default 1)\n"
        "  --input SCRIPT     drive the input from a JSON input script (docs/input-script.md)\n"
        "  --dump FILE        write the final state as a scene document\n"
        "  --hash             print a hash of the final state\n"
        "  --data-dir DIR     folder of the settings store and saved files; headless, screenshot and\n"
        "                     --input runs keep settings in memory only unless this is given; a window\n"
        "                     run uses $XDG_DATA_HOME/citygame (else ~/.local/share/citygame)\n"
        "  --build-list FILE  the list of scenes (default: the demo content's buildlist.json)\n"
        "  --dev              developer keys and editor commands\n"
        "  --version          print the version and exit\n"
        "  --help, -h         print this and exit\n"
        "Exit status: 0 when the run went as asked; 2 for bad flags, no display, a missing scene, a bad "
        "file\n"
        "or a settings store that cannot be written; 1 when no OpenGL context can be had.\n");
    if (buildList.empty()) {
        std::printf("\nno build list found\n");
        return;
    }
    pf::World scratch(1);
    auto& scenes = pf::SceneManager::install(scratch);
    if (auto err = scenes.loadBuildList(buildList)) {
        std::printf("\nbuild list: %s\n", pf::shortForLine(*err, 300).c_str());
        return;
    }
    std::printf("\nscenes of %s:\n", pf::shortForLine(buildList, 300).c_str());
    for (size_t i = 0; i < scenes.buildList().size(); ++i)
        std::printf("  %zu %s\n", i, pf::shortForLine(scenes.buildList()[i].name).c_str());
}

// A settings store that cannot be written would lose the player's progress silently: refuse to run.
std::optional<std::string> settingsProblem(const pf::Prefs& prefs, const std::vector<pf::LogLine>& lines) {
    if (!prefs.isFailing()) return std::nullopt;
    std::string why = lines.empty() ? std::string("cannot be written") : lines.back().text;
    return "settings store " + echo(prefs.path().string()) + ": " + why;
}

// A file of the build's content folder, empty when it is not there.
std::string contentFile(const char* argv0, const char* name) {
    // The content program writes the demo build list to <build>/content; the game is
    // <build>/app/citygame/citygame.
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::path(argv0);
    auto candidate = exe.parent_path().parent_path().parent_path() / "content" / name;
    return std::filesystem::exists(candidate, ec) ? candidate.string() : std::string();
}

std::string defaultBuildList(const char* argv0) {
    return contentFile(argv0, "buildlist.json");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (auto err = parse(argc, argv, o)) return fail(*err);
    if (o.version) {
        std::printf("%s\n", kVersionText);
        return 0;
    }
    if (o.help) {
        citygame::registerAllComponents();
        printHelp(o.buildList.empty() ? defaultBuildList(argv[0]) : o.buildList);
        return 0;
    }
    const Mode mode = !o.screenshot.empty() ? Mode::Screenshot : o.headless ? Mode::Headless : Mode::Window;
    if (mode == Mode::Window && !pf::displayAvailable())
        return fail("no display; run with --headless (or --screenshot FILE)");

    citygame::registerAllComponents();
    pf::registerGLRenderBackend();

    // Runs that are not a player at a window leave the real save alone unless given a folder of their own.
    const bool memoryOnly = o.dataDir.empty() && (mode != Mode::Window || !o.input.empty());
    std::optional<std::filesystem::path> dataDir;
    std::unique_ptr<pf::Prefs> prefs;
    std::filesystem::path scratchDir;
    if (memoryOnly) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "citygame-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return fail("cannot make a scratch data folder in the temporary folder");
        scratchDir = tmpl;
        dataDir = scratchDir;
        prefs = pf::Prefs::memoryOnly();
    } else {
        pf::LogCapture capture;
        dataDir = pf::resolveDataDir("citygame", o.dataDir);
        if (!dataDir) {
            std::string why = capture.lines().empty() ? std::string() : ": " + capture.lines().back().text;
            return fail("no usable data folder" + why + " (give --data-dir DIR)");
        }
        prefs = pf::Prefs::openInDir(*dataDir);
        if (auto err = settingsProblem(*prefs, capture.lines())) return fail(*err);
    }
    struct ScratchCleanup {
        std::filesystem::path dir;
        ~ScratchCleanup() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    } scratchCleanup{scratchDir};

    // The window outlives the world: the render backend in the world draws with the window's context.
    std::unique_ptr<pf::GameWindow> window;
    std::unique_ptr<pf::RenderBackend> backend;
    if (mode == Mode::Window) {
        std::string error;
        pf::WindowSettings ws;
        ws.width = o.width;
        ws.height = o.height;
        window = pf::GameWindow::open(ws, error);
        if (!window) return fail(error, 1);
        auto gl = pf::GLRenderBackend::createForWindow(*window, error);
        if (!gl) return fail("no OpenGL for the window: " + error, 1);
        backend = std::move(gl);
    } else if (mode == Mode::Screenshot) {
        std::string error;
        auto gl = pf::GLRenderBackend::createOffscreen(o.width, o.height, error);
        if (!gl) return fail("no offscreen OpenGL context (EGL) for --screenshot: " + error, 1);
        backend = std::move(gl);
    } else {
        backend = std::make_unique<pf::NullRenderBackend>(o.width, o.height);
    }

    pf::World world(o.seed);
    world.setPrefs(prefs.get());
    world.developerMode = o.dev;
    world.time().targetFrameRate = 60;
    // The desktop controls: the shipped table, with the user's own file in the data folder over it.
    if (std::string defaults = contentFile(argv[0], "bindings.json"); !defaults.empty())
        world.input().setBindings(
            pf::InputBindings::loadWithUserFile(defaults, (*dataDir / "bindings.json").string()));
    auto& scenes = pf::SceneManager::install(world);
    // Every service is in place before the scene's components look for theirs.
    if (window) pf::WindowService::install(world, *window);
    pf::AudioSystem::install(world, mode == Mode::Window ? "openal" : "null");
    pf::AnimationSystem::install(world);
    pf::RenderSystem::install(world).setBackend(std::move(backend));
    pf::GuiSystem::install(world);
    pf::DataFolder::install(world, *dataDir);
    // Only a player at a window gets a real browser; headless and screenshot runs record the address.
    pf::SystemBrowser::install(world,
                               {mode == Mode::Window ? pf::BrowserMode::System : pf::BrowserMode::Recording});
    pf::AdsService::install(world);
    if (mode == Mode::Window) {
        // Kept across loads: whichever scene shows an ad, the window covers it.
        pf::Object* placeholder = world.createObject("AdsPlaceholder");
        placeholder->addComponent<citygame::AdsPlaceholder>();
        world.keepAcrossLoads(placeholder);
    }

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

    using Clock = std::chrono::steady_clock;
    double worst = 0, total = 0;
    long ran = 0;
    auto wallStart = Clock::now();
    auto measure = [&](Clock::time_point t0) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        total += ms;
        worst = std::max(worst, ms);
        ++ran;
    };
    if (mode == Mode::Window) {
        // Real frame times (the world caps a long one), paced to the world's target frame rate; runs until
        // the window closes unless a length was given.
        const long frames = o.frames ? *o.frames : std::numeric_limits<long>::max();
        auto last = Clock::now();
        for (long i = 0; i < frames && !world.quitRequested(); ++i) {
            auto t0 = Clock::now();
            const int target = world.time().targetFrameRate;
            float dt = i == 0 ? 1.0f / static_cast<float>(target > 0 ? target : 60)
                              : std::chrono::duration<float>(t0 - last).count();
            last = t0;
            world.frame(dt);
            measure(t0);
            if (i == 0) {
                std::printf("window %dx%d, %s\n", window->width(), window->height(),
                            static_cast<pf::GLRenderBackend&>(pf::RenderSystem::of(world)->backend())
                                .rendererName()
                                .c_str());
                std::fflush(stdout);
            }
            if (o.seconds && world.time().unscaledTime >= *o.seconds) break;
            if (target > 0)
                std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(1.0 / target)));
        }
    } else {
        long frames = o.frames    ? *o.frames
                      : o.seconds ? static_cast<long>(std::ceil(*o.seconds / o.dt - 1e-9))
                                  : 600;
        float dt = static_cast<float>(o.dt);
        for (long i = 0; i < frames && !world.quitRequested(); ++i) {
            auto t0 = Clock::now();
            world.frame(dt);
            measure(t0);
        }
    }
    double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();

    int status = 0;
    if (mode == Mode::Screenshot) {
        // The render system logs why a screenshot fails; that reason becomes the one error line.
        bool written = false;
        std::string why = "no frame was drawn";
        {
            pf::LogCapture capture;
            written = pf::RenderSystem::of(world)->captureScreenshot(o.screenshot);
            if (!capture.lines().empty()) why = capture.lines().back().text;
        }
        if (!written) status = fail("screenshot not written: " + why);
    }
    if (!o.dump.empty()) {
        std::ofstream out(o.dump, std::ios::binary | std::ios::trunc);
        out << pf::dumpWorld(world, scenes.activeSceneName())
                   .dump(1, ' ', false, pf::Json::error_handler_t::replace)
            << "\n";
        if (!out) status = fail("cannot write " + echo(o.dump));
    }
    std::printf("frames %ld, simulated %.3f s, wall %.3f s, mean frame %.3f ms, worst frame %.3f ms\n",
                static_cast<long>(world.time().frameCount), world.time().time, wall,
                ran ? total / static_cast<double>(ran) : 0.0, worst);
    if (mode == Mode::Screenshot && status == 0)
        std::printf("screenshot %s (%dx%d)\n", o.screenshot.c_str(), o.width, o.height);
    if (o.hash)
        std::printf("hash %016llx\n",
                    static_cast<unsigned long long>(pf::stateHash(world, scenes.activeSceneName())));
    world.quit();
    if (!prefs->flush() && status == 0)
        status = fail("settings store " + echo(prefs->path().string()) +
                      ": the last settings could not be written");
    return status;
}

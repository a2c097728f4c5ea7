// A deterministic mutation fuzzer over the scene reader and the input-script reader:
//   fuzz_scenes [--seconds S] [--seed N] [--slow S] [--out DIR] [--build-list FILE] CORPUS...
// CORPUS are files or folders of scene documents (*.scene.json, *.json with "objects") and input scripts
// (*.input.json, *.json with "events"). Each case mutates one seed file (byte flips, huge numbers, deep
// nesting, truncation, copied slices, long parent chains, long arrays) and feeds it to the reader that
// file belongs to. The case about to run is written to DIR/last-case.json first, so a sanitizer abort
// leaves its reproducer there; a case slower than --slow seconds (default 5) is kept as DIR/slow-<n>.json.
// Exit 0 when every case ran, 1 when one was slow.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/registration/game_types.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/base/json_read.h"
#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/net/data_folder.h"
#include "platform/prefs/prefs.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/ads_service.h"
#include "platform/services/system_browser.h"

namespace fs = std::filesystem;

namespace {

// One corpus file, kept whole in memory and never changed; each case mutates a copy of the text.
struct Seed {
    std::string text;
    bool script = false;  // an input script, else a scene document
};

// Collects the usable seeds. Folders are searched recursively for .json files, whereas a file
// named directly is taken whatever its extension. A root that is neither a folder nor a regular
// file adds nothing.
std::vector<Seed> readCorpus(const std::vector<std::string>& roots) {
    std::vector<fs::path> files;
    for (const auto& r : roots) {
        std::error_code ec;
        if (fs::is_directory(r, ec)) {
            for (auto& e : fs::recursive_directory_iterator(r, ec))
                if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
        } else if (fs::is_regular_file(r, ec)) {
            files.push_back(r);
        }
    }
    // Directory iteration order is unspecified. Without the sort, the same --seed could pick
    // different files on another machine.
    std::sort(files.begin(), files.end());
    std::vector<Seed> out;
    for (const auto& f : files) {
        std::string text;
        // A true result means the read failed, and the file is left out without a message. The
        // last argument is 8 MiB.
        if (pf::readTextFile(f.string(), text, size_t{8} << 20)) continue;
        // A text search instead of a parse, so a seed that is already malformed JSON can still be
        // sorted. A file containing both words counts as a scene, and one with neither is dropped.
        bool script = text.find("\"events\"") != std::string::npos;
        bool scene = text.find("\"objects\"") != std::string::npos;
        if (script || scene) out.push_back({std::move(text), script && !scene});
    }
    return out;
}

// Draws every random choice from one generator, so the sequence of cases depends on the seed and
// the corpus alone. Adding, removing or reordering a pick() call changes every case after it for a
// given seed. How many cases run still depends on the clock.
class Mutator {
  public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    // Returns a value from 0 to n - 1. For n = 0 it returns 0 without drawing, so the result is no
    // valid index into an empty string and callers check for that first.
    size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng_) : 0; }

    // Applies one to three mutations on top of each other. An earlier round may leave the text
    // empty or no longer JSON, so each mutation has to cope with any bytes.
    std::string mutate(std::string s, bool script) {
        int rounds = 1 + static_cast<int>(pick(3));
        for (int r = 0; r < rounds; ++r) {
            switch (pick(8)) {
                case 0:  // byte flips
                    for (int k = 0, n = 1 + static_cast<int>(pick(8)); k < n && !s.empty(); ++k)
                        s[pick(s.size())] = static_cast<char>(pick(256));
                    break;
                case 1:
                    s = bigNumber(std::move(s));
                    break;
                case 2: {  // deep nesting
                    // From 100 to 60099 levels.
                    size_t depth = 100 + pick(60000);
                    // The + 1 lets the insertion point be the very end of the text.
                    size_t at = pick(s.size() + 1);
                    std::string open(depth, pick(2) ? '[' : '{');
                    s.insert(at, open);
                    // Half the time the brackets are closed again right after the openings.
                    // Balanced square brackets form a valid, very deep value; balanced braces do
                    // not, since an object needs keys.
                    if (pick(2)) s.insert(at + depth, std::string(depth, open[0] == '[' ? ']' : '}'));
                    break;
                }
                case 3:  // truncation
                    // The new length can be anything from 0 to the full size, so this may empty
                    // the text.
                    s.resize(pick(s.size() + 1));
                    break;
                case 4:
                    if (!s.empty()) {  // a copied slice
                        // The slice stops at the end of the text and at 4096 bytes. The
                        // declarators are evaluated in order, so a is known when len is drawn.
                        size_t a = pick(s.size()), len = pick(std::min<size_t>(s.size() - a, 4096) + 1);
                        s.insert(pick(s.size() + 1), s.substr(a, len));
                    }
                    break;
                case 5:
                    // Both need text that parses as an object. After an earlier round has broken
                    // the JSON they return it unchanged.
                    s = script ? manyEvents(std::move(s)) : parentChain(std::move(s));
                    break;
                case 6:
                    s = longArray(std::move(s));
                    break;
                default: {  // a control character or a quote somewhere
                    static const char kChars[] = {'\0', '\n', '"', '\\', ',', ':', '-'};
                    // kChars is an array of single characters with no terminator, so its sizeof is
                    // the number of choices, and the zero byte is one of them.
                    if (!s.empty()) s[pick(s.size())] = kChars[pick(sizeof kChars)];
                    break;
                }
            }
        }
        return s;
    }

  private:
    // Replaces one number with a value at or beyond a numeric limit. For example 2147483648 is one
    // more than a signed 32-bit integer holds, 1e39 fits a double but not a float, and 1e400 fits
    // neither.
    std::string bigNumber(std::string s) {
        static const char* kBig[] = {"18446744073709551616",
                                     "2147483648",
                                     "-2147483649",
                                     "4294967296",
                                     "9223372036854775808",
                                     "-9223372036854775809",
                                     "1e400",
                                     "-1e400",
                                     "1e39",
                                     "123456789012345678901234567890",
                                     "1e-400",
                                     "-0"};
        // Holds the start of each run of digits, including digits inside names. In "12.5" the
        // starts are 0 and 3: choosing 0 replaces all of "12.5", choosing 3 replaces just the "5".
        // A minus sign in front is left in place.
        std::vector<size_t> digits;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::isdigit(static_cast<unsigned char>(s[i])) &&
                (i == 0 || !std::isdigit(static_cast<unsigned char>(s[i - 1]))))
                digits.push_back(i);
        if (digits.empty()) return s;
        size_t at = digits[pick(digits.size())];
        size_t end = at;
        while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
        return s.replace(at, end - at, kBig[pick(sizeof kBig / sizeof *kBig)]);
    }

    // Swaps the scene's objects for 1000 to 30999 bare ones linked into long parent chains,
    // keeping the other top-level keys so that the document still looks like a scene.
    std::string parentChain(std::string s) {
        pf::Json doc;
        if (pf::parseJsonText(s, doc) || !doc.is_object()) return s;
        size_t n = 1000 + pick(30000);
        pf::Json objs = pf::Json::array();
        for (size_t i = 1; i <= n; ++i) {
            pf::Json o{{"id", i}, {"name", "o" + std::to_string(i)}};
            // About one object in twenty stays a root. Of the rest, three in four hang under the
            // object just before them, which builds depth. The others name any id from 1 to n, so
            // a parent may come later in the list, be the object itself or close a cycle.
            if (i > 1 && pick(20)) o["parent"] = pick(4) ? i - 1 : 1 + pick(n);
            objs.push_back(std::move(o));
        }
        doc["objects"] = std::move(objs);
        return doc.dump();
    }

    // Swaps the script's events for 1000 to 100999 new ones, mixing touches placed by frame with
    // keys placed by time.
    std::string manyEvents(std::string s) {
        pf::Json doc;
        if (pf::parseJsonText(s, doc) || !doc.is_object()) return s;
        size_t n = 1000 + pick(100000);
        pf::Json ev = pf::Json::array();
        for (size_t i = 0; i < n; ++i) {
            if (pick(2))
                ev.push_back({{"frame", pick(4) ? 0 : pick(600)},
                              {"touch", pick(3) ? "down" : "up"},
                              {"finger", "f" + std::to_string(i % 5000)},
                              {"x", 1},
                              {"y", 2}});
            else
                ev.push_back({{"time", static_cast<double>(pick(10000)) / 1000.0},
                              {"key", "w"},
                              {"down", pick(2) == 0}});
        }
        doc["events"] = std::move(ev);
        return doc.dump();
    }

    // Works on the text without parsing it, so it also applies to broken JSON. Up to about two
    // million zeros, some 4 MB, go in after the first bracket. If that array had elements it stays
    // well formed; if it was empty, the last comma makes it invalid.
    std::string longArray(std::string s) {
        size_t at = s.find('[');
        if (at == std::string::npos) return s;
        std::string fill;
        size_t n = 10000 + pick(2000000);
        fill.reserve(n * 2);
        for (size_t i = 0; i < n; ++i) fill += "0,";
        return s.insert(at + 1, fill);
    }

    std::mt19937_64 rng_;
};

// A complete world for one scene case, built anew each time so that no state passes between cases.
// Sound and drawing go to null backends and prefs stay in memory.
struct Host {
    pf::World world{1};
    pf::SceneManager* scenes = nullptr;
    std::unique_ptr<pf::Prefs> prefs = pf::Prefs::memoryOnly();

    Host(const std::string& buildList, const fs::path& dataDir) {
        world.setPrefs(prefs.get());
        // The systems are installed before any scene is loaded, so that components find them in
        // the world. SceneManager::install returns a reference, and the pointer kept here is not
        // an owner.
        scenes = &pf::SceneManager::install(world);
        pf::AudioSystem::install(world, "null");
        pf::AnimationSystem::install(world);
        pf::RenderSystem::install(world).setBackend(std::make_unique<pf::NullRenderBackend>(320, 200));
        pf::GuiSystem::install(world);
        pf::DataFolder::install(world, dataDir);
        pf::SystemBrowser::install(world, {pf::BrowserMode::Recording});
        pf::AdsService::install(world);
        if (!buildList.empty())
            if (auto err = scenes->loadBuildList(buildList))
                std::fprintf(stderr, "fuzz_scenes: %s\n", err->c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    double slowSeconds = 5;  // a debug or sanitizer build reads a few megabytes in about a second
    uint64_t seed = 1;
    fs::path out = "fuzz-out";
    std::string buildList;
    std::vector<std::string> corpus;
    // An option given last, without its value, fails the i + 1 test and ends up in the corpus list
    // as a path.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--slow" && i + 1 < argc)
            slowSeconds = std::atof(argv[++i]);
        else if (a == "--build-list" && i + 1 < argc)
            buildList = argv[++i];
        else
            corpus.push_back(a);
    }
    std::vector<Seed> seeds = readCorpus(corpus);
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_scenes: no seed files (give folders of scene and input-script JSON)\n");
        // Distinct from 1, which means that a case was slow.
        return 2;
    }
    fs::create_directories(out);
    fs::create_directories(out / "data");
    city::registerGameTypes();

    Mutator m(seed);
    using Clock = std::chrono::steady_clock;
    // A steady clock, so that a change of the system time cannot stretch or cut the run.
    auto start = Clock::now();
    long cases = 0, refused = 0, slow = 0;
    double worst = 0;
    const fs::path caseFile = out / "last-case.json";
    // The limit is checked between cases only, so a slow last case runs to its end.
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        const Seed& s = seeds[m.pick(seeds.size())];
        std::string text = m.mutate(s.text, s.script);
        {
            // The inner scope closes the file before the reader starts. An abort would otherwise
            // lose buffered text, and the scene branch below reads the case back from this path.
            // Binary mode keeps the mutated bytes as they are.
            std::ofstream f(caseFile, std::ios::binary | std::ios::trunc);
            f << text;
        }
        auto t0 = Clock::now();
        bool ok = true;
        if (s.script) {
            pf::LogCapture quiet;
            auto r = pf::InputScript::parse(text, "case");
            // A refusal is a normal result for mutated text and is merely counted.
            ok = r.ok();
            if (ok) {
                pf::Input input;
                // At most 600 frames, which is 10 s at 60 a second, and fewer when the script
                // finishes early.
                for (int f = 0; f < 600 && !r.script->finished(); ++f) {
                    r.script->apply(input, f, f / 60.0);
                    input.beginFrame(1.0f / 60.0f);
                }
            }
        } else {
            pf::LogCapture quiet;
            Host host(buildList, out / "data");
            // loadNow returns an error when it fails, hence the negation.
            ok = !host.scenes->loadNow(caseFile.string());
            if (ok) {
                // A few frames run the loaded components on the mutated data, beyond just reading
                // it.
                for (int f = 0; f < 3; ++f) host.world.frame(1.0f / 60.0f);
                (void)pf::stateHash(host.world);
            }
        }
        // The branch has ended by now, so for a scene the time includes building and destroying
        // its Host, but not writing the case file.
        double took = std::chrono::duration<double>(Clock::now() - t0).count();
        worst = std::max(worst, took);
        if (took > slowSeconds) {
            // The case file still holds this case. Numbering starts at 0 in each run, so files
            // kept by an earlier run in the same folder are overwritten.
            fs::copy_file(caseFile, out / ("slow-" + std::to_string(slow++) + ".json"),
                          fs::copy_options::overwrite_existing);
        }
        ++cases;
        if (!ok) ++refused;
    }
    std::printf("fuzz_scenes: %ld cases, %ld refused, %ld loaded, %ld slow, worst %.3f s\n", cases, refused,
                cases - refused, slow, worst);
    return slow ? 1 : 0;
}

// The headless executable: runs a fixture scene, dumps and hashes the state, drives input from a script,
// and refuses bad flags and bad files with exit status 2 and one line on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Runs the built executable as a child process and judges it by exit status, standard output,
// standard error and the JSON it dumps. A test makes a temporary folder, writes the scenes or
// scripts it needs there, and calls run(), which quotes the arguments, sends both output streams
// to files, waits, and returns their text in a RunResult. Helpers then pick out the hash line or
// an object by name. Files named in the arguments must be written before run() is called, unless
// their absence is what the test checks.
const std::string kExe = CITYGAME_EXE;
const std::string kFixtures = CITY_FIXTURES;
// Strings at namespace scope are initialised from top to bottom within a source file, so kFixtures
// has to stay above this line.
const std::string kSmoke = kFixtures + "/smoke.scene.json";

std::string bad(const std::string& name) {
    return kFixtures + "/bad/" + name;
}

// A build list of two scenes, Alpha and Beta, both the smoke scene.
std::string twoSceneList(const std::string& path) {
    std::ofstream(path) << R"({"format": "citygame-build", "version": 1, "scenes": [
        {"name": "Alpha", "file": ")" +
                               kSmoke + R"("}, {"name": "Beta", "file": ")" + kSmoke + R"("}]})";
    // Returning the path lets a caller write the file and name it in an argument list in one
    // expression.
    return path;
}

class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("citygame_cli") {}
};

// A file that cannot be opened reads as an empty string, so a missing output shows up in the
// caller's comparison. Binary mode keeps the bytes as written, which matters when two dumps are
// compared.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Inside single quotes the shell takes every character literally, newlines included. A single
// quote in the text closes the quoted part, adds an escaped quote and opens a new part: a'b
// becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A status of -1 means that no normal exit was seen. errLines() splits at newlines without
// counting an empty piece after the last one: "x\n" is one line, and empty text is none.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// Runs the executable with the arguments (each quoted for the shell) and a data folder inside `tmp`.
RunResult run(const TempDir& tmp, const std::vector<std::string>& args, bool withDataDir = true) {
    std::string cmd = quote(kExe);
    for (const auto& a : args) cmd += " " + quote(a);
    // The folder goes after the test's own arguments. In the case where "--frames" comes last
    // without a value, the parser therefore meets "--data-dir" next and must not take it for a
    // number.
    if (withDataDir) cmd += " --data-dir " + quote(tmp.file("data"));
    // The two file names are the same for all runs in one folder, and ">" empties them first.
    // Their text is copied into the result below, so a later run cannot change an earlier
    // RunResult.
    cmd += " >" + quote(tmp.file("stdout.txt")) + " 2>" + quote(tmp.file("stderr.txt"));
    int raw = std::system(cmd.c_str());
    RunResult r;
    // std::system() returns a wait status, not the exit code; WEXITSTATUS() extracts the code and
    // is valid just after a normal exit. A crash gives -1, or a large code reported by the shell,
    // so it cannot pass for the expected 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(tmp.file("stdout.txt"));
    r.err = readText(tmp.file("stderr.txt"));
    return r;
}

// rfind() with start 0 can match at the beginning of the line and nowhere else, which makes it a
// prefix test. Output without a hash line gives an empty string, so callers check for that before
// comparing two results.
std::string hashLine(const std::string& out) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("hash ", 0) == 0) return l;
    return {};
}

// The pointer refers into `doc`, so the document must outlive it and must not be changed
// meanwhile. The first match wins, and null means there is no such object.
const Json* objectNamed(const Json& doc, const std::string& name) {
    for (const Json& o : doc["objects"])
        if (o["name"] == name) return &o;
    return nullptr;
}

TEST(CitygameCli, HeadlessRunDumpsTheFixtureObjectsAndFields) {
    TempDir tmp;
    RunResult r =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "600", "--dump", tmp.file("out.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("frames 600"), std::string::npos) << r.out;

    Json doc = Json::parse(readText(tmp.file("out.json")));
    EXPECT_EQ(doc["format"], "citygame-scene");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["name"], "Smoke");
    EXPECT_EQ(doc["frame"], 600);
    // 600 frames at the default 1/60 s make 10 s; the tolerance allows for rounding in the
    // accumulated time.
    EXPECT_NEAR(doc["time"].get<double>(), 10.0, 1e-4);
    ASSERT_EQ(doc["objects"].size(), 3u);

    const Json* game = objectNamed(doc, "Game");
    const Json* lamp = objectNamed(doc, "lamp");
    const Json* walker = objectNamed(doc, "walker");
    ASSERT_TRUE(game && lamp && walker);
    EXPECT_EQ((*lamp)["parent"], (*game)["id"]);
    EXPECT_EQ((*lamp)["position"], Json::parse("[1.0, 2.0, 3.0]"));
    // 0.70710678 is the sine of 45 degrees, the half angle that a quaternion stores for a quarter
    // turn.
    EXPECT_NEAR((*lamp)["rotation"][1].get<double>(), 0.70710678, 1e-6);  // written as a quaternion
    EXPECT_EQ((*walker)["tag"], "Player");

    const Json& ticker = (*game)["components"][0];
    EXPECT_EQ(ticker["type"], "SmokeTicker");
    EXPECT_EQ(ticker["fields"]["interval"], 0.5);
    EXPECT_EQ(ticker["fields"]["target"], (Json{{"ref", (*lamp)["id"]}}));
    // Steps fall at 0, 1, ... 9 s, which makes ten. Frames are numbered 0 to 599, so the last one
    // is at about 9.98 s and a step at 10 s is not reached.
    EXPECT_EQ(ticker["fields"]["routineSteps"], 10);  // once a second from the first frame
    // A tick every 0.5 s after the start; the lamp is on after even ticks.
    const int ticks = ticker["fields"]["ticks"].get<int>();
    // Ticks fall at 0.5, 1.0, ... 9.5 s, which makes 19; the one at 10 s would need another frame.
    // 19 is odd, so the lamp has to be off.
    EXPECT_EQ(ticks, 19);
    EXPECT_EQ((*lamp)["active"], ticks % 2 == 0);

    const Json& mover = (*walker)["components"][0];
    EXPECT_EQ(mover["type"], "SmokeMover");
    EXPECT_EQ(mover["fields"]["frames"], 600);
    EXPECT_EQ(mover["fields"]["velocity"], Json::parse("[0.0, 0.0, 2.0]"));
    // 2 units a second for 10 s gives 20, both in the component's own count and in the object's
    // position.
    EXPECT_NEAR(mover["fields"]["travelled"].get<double>(), 20.0, 1e-3);
    EXPECT_NEAR((*walker)["position"][2].get<double>(), 20.0, 1e-3);
}

TEST(CitygameCli, ADumpLoadsBackToTheSameObjects) {
    TempDir tmp;
    ASSERT_EQ(
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "90", "--dump", tmp.file("a.json")}).status,
        0);
    // Zero frames load the dump and write it again without advancing anything, so any difference
    // in the objects comes from saving or loading.
    RunResult r = run(
        tmp, {"--headless", "--scene", tmp.file("a.json"), "--frames", "0", "--dump", tmp.file("b.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    Json a = Json::parse(readText(tmp.file("a.json")));
    Json b = Json::parse(readText(tmp.file("b.json")));
    // Just the objects are compared as a whole, because the frame counter starts again at 0
    // instead of going on from 90.
    EXPECT_EQ(b["objects"], a["objects"]);
    EXPECT_EQ(b["name"], "Smoke");
    EXPECT_EQ(b["frame"], 0);
}

// Each byte is XORed in before the multiplication; swapping the two steps gives another hash.
// Reading as unsigned char keeps bytes from 0x80 up from being sign-extended, and the product
// wraps modulo 2^64. The start value and the multiplier must equal those of the executable, since
// the result is compared with what it prints.
uint64_t fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

TEST(CitygameCli, TheSameSeedPrintsTheSameHashOfTheDumpWithoutTime) {
    TempDir tmp;
    std::vector<std::string> hashes;
    // Each run dumps to its own file, so the two can be compared afterwards; seed, frame count and
    // scene are the same.
    for (const char* name : {"one.json", "two.json"}) {
        RunResult r = run(tmp, {"--headless", "--scene", kSmoke, "--frames", "240", "--seed", "1234",
                                "--hash", "--dump", tmp.file(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        hashes.push_back(hashLine(r.out));
    }
    ASSERT_FALSE(hashes[0].empty());
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(readText(tmp.file("one.json")), readText(tmp.file("two.json")));

    // The hash is FNV-1a of the dumped document, without "time", in its compact form.
    Json doc = Json::parse(readText(tmp.file("one.json")));
    // dump() without arguments writes no spaces or line breaks, and this Json type keeps its keys
    // sorted. The hash thus does not depend on how the dump file is indented or ordered.
    doc.erase("time");
    char expected[32];
    // The hash is padded with zeros to 16 hex digits, so a small value still matches. "hash ", 16
    // digits and the terminator take 22 of the 32 characters.
    std::snprintf(expected, sizeof expected, "hash %016llx",
                  static_cast<unsigned long long>(fnv1a(doc.dump())));
    EXPECT_EQ(hashes[0], expected);

    // A different run length is a different state.
    RunResult shorter =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "239", "--seed", "1234", "--hash"});
    // The dumped document includes the frame number, so 239 and 240 frames differ even if no
    // object moved. This run also shows that --hash works without --dump.
    EXPECT_NE(hashLine(shorter.out), hashes[0]);
}

TEST(CitygameCli, BadRunsExitWithStatusTwoAndOneClearLine) {
    TempDir tmp;
    writeText(tmp.file("broken.scene.json"), "{\"objects\": [\n  {\"id\": 1,, }\n]}");
    writeText(tmp.file("unknown_type.scene.json"), R"({"objects": [{"id": 1, "name": "x",
        "components": [{"type": "NoSuchComponent"}]}]})");
    writeText(tmp.file("bad_input.json"),
              R"({"version": 1, "events": [{"frame": 1, "key": "ctrl", "down": true}]})");
    writeText(tmp.file("not_json_input.json"), "{ events");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        // A piece of text that the error line must contain, such as the flag, the file or the
        // value at fault.
        std::string fragment;
    };
    // Building this table has a side effect: twoSceneList() writes its build list while the last
    // entry is made. The other entries hold paths as plain text, so the chain scene may be written
    // after the table, as long as that comes before the loop.
    const Case cases[] = {
        {"missing scene",
         {"--headless", "--scene", tmp.file("nowhere.json"), "--frames", "1"},
         "nowhere.json"},
        {"unknown flag", {"--headless", "--scene", kSmoke, "--frobnicate"}, "--frobnicate"},
        {"flag without its value", {"--headless", "--scene", kSmoke, "--frames"}, "--frames"},
        {"frames not a number", {"--headless", "--scene", kSmoke, "--frames", "many"}, "--frames"},
        {"fractional frames", {"--headless", "--scene", kSmoke, "--frames", "1.5"}, "--frames"},
        {"negative seed", {"--headless", "--scene", kSmoke, "--frames", "1", "--seed", "-3"}, "--seed"},
        {"zero frame time", {"--headless", "--scene", kSmoke, "--frames", "1", "--dt", "0"}, "--dt"},
        {"frames and seconds",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--seconds", "1"},
         "--seconds"},
        {"bad scene file",
         {"--headless", "--scene", tmp.file("broken.scene.json"), "--frames", "1"},
         "line 2"},
        {"scene with an unknown component",
         {"--headless", "--scene", tmp.file("unknown_type.scene.json"), "--frames", "1"},
         "NoSuchComponent"},
        {"bad input script",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--input", tmp.file("bad_input.json")},
         "ctrl"},
        {"input script not JSON",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--input", tmp.file("not_json_input.json")},
         "not_json_input.json"},
        {"missing input script",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--input", tmp.file("absent.json")},
         "absent.json"},
        {"missing build list",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--build-list", tmp.file("nolist.json")},
         "nolist.json"},

        // Files the fuzzer found crashing or hanging the reader, and endless inputs.
        {"number past the double range",
         {"--headless", "--scene", bad("number_overflow.scene.json")},
         "1e400"},
        {"nested forty thousand levels deep",
         {"--headless", "--scene", bad("deep_nesting.scene.json")},
         "nested deeper"},
        {"component index of 2^31",
         {"--headless", "--scene", bad("component_index.scene.json")},
         "'frontLeftWheel'"},
        {"input frame past 64 bits",
         {"--headless", "--scene", kSmoke, "--input", bad("integer_overflow.input.json")},
         "events[0].frame"},
        {"parent chain of twenty thousand",
         {"--headless", "--scene", tmp.file("chain.scene.json")},
         "levels"},
        {"input script from an endless device",
         {"--headless", "--scene", kSmoke, "--input", "/dev/zero"},
         "larger than"},
        {"build list from an endless device",
         {"--headless", "--scene", kSmoke, "--build-list", "/dev/zero"},
         "larger than"},

        // Values no run can use, and values that must not make the line long or split it.
        {"seconds past any run", {"--headless", "--scene", kSmoke, "--seconds", "1e300"}, "--seconds"},
        {"seconds not finite", {"--headless", "--scene", kSmoke, "--seconds", "inf"}, "--seconds"},
        {"frame time of a day", {"--headless", "--scene", kSmoke, "--frames", "1", "--dt", "86400"}, "--dt"},
        {"frame time not a number",
         {"--headless", "--scene", kSmoke, "--frames", "1", "--dt", "nan"},
         "--dt"},
        {"a scene name of 100 kB", {"--headless", "--scene", std::string(100000, 's')}, "sss..."},
        {"a flag with a newline", {"--headless", "--scene", kSmoke, "--fr\names"}, "--fr\\names"},
        {"unknown scene names the known ones",
         {"--headless", "--scene", "Gamma", "--build-list", twoSceneList(tmp.file("two.build.json"))},
         "known: Alpha, Beta"},
    };
    // Makes a single chain: object 2 has parent 1, object 3 has parent 2, and so on to 20000. The
    // JSON itself stays shallow, so the limit tested here is on the hierarchy and not on the
    // nesting of the text.
    writeText(tmp.file("chain.scene.json"), [] {
        std::string s = R"({"objects": [{"id": 1})";
        for (int i = 2; i <= 20000; ++i)
            s += R"(, {"id": )" + std::to_string(i) + R"(, "parent": )" + std::to_string(i - 1) + "}";
        return s + "]}";
    }());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunResult r = run(tmp, c.args);
        EXPECT_EQ(r.status, 2);
        auto lines = r.errLines();
        // ASSERT leaves the whole test when the count is wrong, which protects the lines[0] reads
        // below. The printed text is cut to 2000 characters because a failing case could echo its
        // 100000-character scene name.
        ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 2000);
        // The bound holds for the very long scene name too, which must be shortened to end in
        // "...". The newline in the bad flag must appear as a backslash and an n, or the message
        // would split into two lines.
        EXPECT_LT(lines[0].size(), 1100u);
        EXPECT_NE(lines[0].find(c.fragment), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].rfind("citygame: ", 0), 0u) << lines[0];
    }
}

TEST(CitygameCli, AnInputScriptDrivesTheHeadlessRun) {
    TempDir tmp;
    // The events are deliberately out of order and mix both clocks: frame 20 stands before frame
    // 5, and the times 0.1, 0.2 and 0.3 s fall on frames 6, 12 and 18. All of them come due within
    // the 60 frames.
    writeText(tmp.file("input.json"), R"({"version": 1, "comment": "a walk and a tap", "events": [
        {"frame": 0, "mouseAsFinger": true},
        {"frame": 2, "key": "w", "down": true},
        {"frame": 20, "key": "w", "down": false},
        {"frame": 5, "key": "space", "tap": true},
        {"time": 0.1, "touch": "down", "finger": "a", "x": 100, "y": 200},
        {"time": 0.2, "touch": "move", "finger": "a", "x": 120, "y": 200},
        {"time": 0.3, "touch": "up", "finger": "a"},
        {"frame": 8, "axis": "Horizontal", "value": 1},
        {"frame": 30, "axis": "Horizontal", "value": null}
    ]})");
    RunResult r =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "60", "--input", tmp.file("input.json")});
    EXPECT_EQ(r.status, 0);
    // Silence matters here: a touch event for a finger that is not down would warn, so "down" must
    // have been applied before "up".
    EXPECT_EQ(r.err, "");

    // The script is applied frame by frame: an event for a finger that is not down warns when it comes due.
    writeText(tmp.file("late.json"),
              R"({"version": 1, "events": [{"frame": 10, "touch": "up", "finger": "z"}]})");
    RunResult before =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "10", "--input", tmp.file("late.json")});
    // Ten frames are numbers 0 to 9, so the event at frame 10 is not reached; the run of 11 frames
    // below reaches it.
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.err, "");
    RunResult after =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "11", "--input", tmp.file("late.json")});
    // A script event that cannot be applied is a warning and not a refusal: the run still ends
    // with status 0.
    EXPECT_EQ(after.status, 0);
    EXPECT_NE(after.err.find("finger \"z\" is not down"), std::string::npos) << after.err;
}

TEST(CitygameCli, ATimedInputEventIsDueAtTheFrameWhoseTimeReachesIt) {
    // Frame n of a run at 1/60 s has time n / 60 (frame 0 at time 0): an event at 0.1 s is due at frame 6.
    TempDir tmp;
    writeText(tmp.file("timed.json"),
              R"({"version": 1, "events": [{"time": 0.1, "touch": "up", "finger": "z"}]})");
    RunResult before =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "6", "--input", tmp.file("timed.json")});
    EXPECT_EQ(before.err, "") << "frames 0..5 end before 0.1 s";
    // Seven frames add frame 6, at 6/60 = 0.1 s. The last frame of the shorter run was at 5/60,
    // about 0.083 s.
    RunResult after =
        run(tmp, {"--headless", "--scene", kSmoke, "--frames", "7", "--input", tmp.file("timed.json")});
    EXPECT_NE(after.err.find("is not down"), std::string::npos) << after.err;
}

TEST(CitygameCli, RunLengthFrameTimeSeedAndDataFolderFlags) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string summary;  // the start of the summary line
    };
    // At 1/60 s a frame, 0.5 s is 30 frames, and 3 frames of 0.02 s are 0.060 s. The seed is 2^64
    // - 1, which fits in an unsigned 64-bit number but not in a signed one.
    const Case cases[] = {
        {"seconds at the default frame time",
         {"--headless", "--seconds", "0.5"},
         "frames 30, simulated 0.500 s"},
        {"frames at a given frame time",
         {"--headless", "--frames", "3", "--dt", "0.02"},
         "frames 3, simulated 0.060 s"},
        {"the largest seed", {"--headless", "--frames", "2", "--seed", "18446744073709551615"}, "frames 2,"},
        {"no frames at all", {"--headless", "--frames", "0"}, "frames 0,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so the check for the data folder cannot be met by one left
        // from an earlier case.
        TempDir tmp;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--scene", kSmoke});
        RunResult r = run(tmp, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(c.summary, 0), 0u) << r.out;
        EXPECT_TRUE(fs::is_directory(tmp.file("data")));  // the settings go where --data-dir says
    }
}

TEST(CitygameCli, ASettingsStoreThatCannotBeWrittenRefusesTheRun) {
    TempDir tmp;
    // A directory in the place of the database file makes opening it fail even for a user whom
    // file permissions would not stop. run() passes the folder around it as --data-dir.
    fs::create_directories(tmp.file("data") + "/prefs.sqlite");
    RunResult r = run(tmp, {"--headless", "--scene", kSmoke, "--frames", "1"});
    EXPECT_EQ(r.status, 2);
    auto lines = r.errLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("citygame: settings store ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("prefs.sqlite"), std::string::npos) << lines[0];
}

TEST(CitygameCli, UnattendedRunsKeepSettingsInMemoryUnlessGivenAFolder) {
    TempDir tmp;
    const std::string home = tmp.file("home");
    fs::create_directories(home);
    // run() cannot set an environment variable, so this builds its own command; the assignment in
    // front holds for that one process. `extra` is pasted in unquoted so that it can carry several
    // flags, which means a path inside it has to be quoted by the caller.
    auto runAt = [&](const std::string& extra) {
        std::string cmd = "XDG_DATA_HOME=" + quote(home) + " " + quote(kExe) + " --scene " + quote(kSmoke) +
                          " --frames 2 " + extra + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    // This is the raw wait status; it is 0 just when the command exited normally with code 0.
    EXPECT_EQ(runAt("--headless"), 0);
    EXPECT_FALSE(fs::exists(home + "/citygame/prefs.sqlite"));
    EXPECT_EQ(runAt("--headless --data-dir " + quote(tmp.file("given"))), 0);
    EXPECT_TRUE(fs::exists(tmp.file("given") + "/prefs.sqlite"));
}

TEST(CitygameCli, HelpListsEveryFlagAndTheScenesAndVersionPrintsOneLine) {
    TempDir tmp;
    // `false` leaves out --data-dir, so the two information flags must work without a settings
    // folder. The build list given beside --help is where Alpha and Beta in the listing come from.
    RunResult help = run(tmp, {"--help", "--build-list", twoSceneList(tmp.file("two.build.json"))}, false);
    EXPECT_EQ(help.status, 0);
    // A flag missing from the help text fails here, while a new flag is covered once it is added
    // to this list.
    for (const char* flag : {"--scene", "--headless", "--screenshot", "--frames", "--seconds", "--dt",
                             "--width", "--height", "--seed", "--input", "--dump", "--hash", "--data-dir",
                             "--build-list", "--dev", "--version", "--help"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    EXPECT_NE(help.out.find("[--scene NAME|FILE]"), std::string::npos) << "--scene is optional";
    EXPECT_NE(help.out.find("default \"City\""), std::string::npos);
    EXPECT_NE(help.out.find("memory only"), std::string::npos);
    EXPECT_NE(help.out.find("Alpha"), std::string::npos);
    EXPECT_NE(help.out.find("Beta"), std::string::npos);
    RunResult version = run(tmp, {"--version"}, false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("citygame ", 0), 0u);
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

}  // namespace

// The three-reel slot machine with a fixed seed: the order and timing of its events, which rows win, that
// a spin cannot be restarted while the reels turn, and the sounds it plays. Frames of 1/60 s.
#include "platform/packages/slot_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/base/log.h"
#include "platform/packages/registration.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Drives a slot machine one frame at a time and checks what a listener on another object hears.
// Casino builds the world, the machine and the listener, and its spin() runs frames until the
// machine is idle. The listener's log grows until take() empties it, so a test that reads results
// spin by spin takes the log after each one. Strips with a single symbol fix the outcome, while
// longer strips leave it to the world's seed. A finished spin logs three starts and three finishes
// first, so its result is read from index 6 on.
constexpr float kDt = 1.f / 60;

// Writes down each event with the game time it came at.
class SlotListener : public Component {
    PF_COMPONENT(SlotListener)
  public:
    std::vector<std::string> heard;
    // Filled together with `heard` by note(), so heard[i] came at game time at[i].
    std::vector<double> at;
    static void reflect(TypeBuilder<SlotListener>& t) {
        t.PF_OP(OnReelStart)
            .PF_OP(OnReelFinished)
            .PF_OP(OnTopRowMatch)
            .PF_OP(OnMiddleRowMatch)
            .PF_OP(OnBottomRowMatch)
            .PF_OP(OnNoWin);
    }
    void OnReelStart(int reel) { note("start " + std::to_string(reel)); }
    void OnReelFinished(int reel) { note("finished " + std::to_string(reel)); }
    void OnTopRowMatch() { note("top"); }
    void OnMiddleRowMatch() { note("middle"); }
    void OnBottomRowMatch() { note("bottom"); }
    void OnNoWin() { note("no win"); }
    // Empties both lists but returns the names alone, so a test that needs the times must read
    // `at` first.
    std::vector<std::string> take() {
        auto out = heard;
        heard.clear();
        at.clear();
        return out;
    }

  private:
    void note(std::string s) {
        heard.push_back(std::move(s));
        at.push_back(world().time().time);
    }
};

using Heard = std::vector<std::string>;

SlotReel reel(const std::vector<int>& values, float spinTime = 1) {
    SlotReel r;
    for (int v : values) r.strip.push_back({v, "s" + std::to_string(v)});
    r.spinTime = spinTime;
    return r;
}

struct Casino {
    World w;
    SlotMachine* slot;
    SlotListener* ear;
    // Registers the component types before adding them. The listener sits on its own object, so
    // events reach it through slot->listener and not by sharing an object with the machine. The
    // four-symbol reels are a default that several tests replace before spinning.
    explicit Casino(uint64_t seed = 11) : w(seed) {
        registerPackageComponents();
        registerComponent<SlotListener>();
        Object* o = w.createObject("slot");
        slot = o->addComponent<SlotMachine>();
        Object* screen = w.createObject("screen");
        ear = screen->addComponent<SlotListener>();
        slot->listener = Ref<Object>(screen);
        slot->reels = {reel({1, 2, 3, 4}), reel({1, 2, 3, 4}), reel({1, 2, 3, 4})};
    }
    // Spins and runs frames until the machine is idle again (at most 10 s).
    void spin() {
        slot->StartSpin();
        for (int i = 0; i < 600 && slot->spinning(); ++i) w.frame(kDt);
        // In a helper, a failed ASSERT returns from spin() and not from the test, so the test body
        // carries on after it.
        ASSERT_FALSE(slot->spinning());
    }
};

TEST(SlotMachine, ReportsReelsThenRowsThenTheResultInOrder) {
    Casino c;
    c.slot->reels = {reel({7}, 1.0f), reel({7}, 0.2f), reel({7}, 2.3f)};
    c.slot->stopDelay = 0.5f;
    c.w.frame(kDt);
    double t0 = c.w.time().time;
    c.spin();
    EXPECT_EQ(c.ear->heard, (Heard{"start 0", "start 1", "start 2", "finished 0", "finished 1", "finished 2",
                                   "top", "middle", "bottom"}));
    // Reel 0 after its 1 s; reel 1 waits out the delay after reel 0; reel 2 after its own 2.3 s, which is
    // more than the delay after reel 1.
    ASSERT_EQ(c.ear->at.size(), 9u);
    // The start events come inside StartSpin(), before another frame runs, so they carry t0
    // exactly.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(c.ear->at[i], t0);
    // Each later stop is the larger of the reel's own time and the previous stop plus 0.5:
    // max(0.2, 1.5) = 1.5, then max(2.3, 2.0) = 2.3.
    const double stops[3] = {1.0, 1.5, 2.3};
    for (int i = 0; i < 3; ++i) {
        // Stops are noticed on frames, so one may come up to a frame late: a stop due at 1.5 s
        // must fall before about 1.517 s. The 1e-9 absorbs rounding in the summed time.
        EXPECT_GE(c.ear->at[3 + i] - t0, stops[i] - 1e-9) << "reel " << i;
        EXPECT_LT(c.ear->at[3 + i] - t0, stops[i] + kDt) << "reel " << i;
    }
    EXPECT_DOUBLE_EQ(c.ear->at[8], c.ear->at[5]) << "the result comes with the last reel";
}

// Rows report only when counted and when their three values agree (names do not matter); "OnNoWin" comes
// exactly when no counted row matched.
TEST(SlotMachine, ReportsTheCountedRowsWhoseValuesMatch) {
    struct Case {
        const char* name;
        std::vector<SlotReel> reels;
        bool top, middle, bottom;
        Heard result;
    };
    SlotReel sevens = reel({7}), other = reel({8});
    // Copied before the rename, so `sevens` keeps the name s7 and the two differ in the name
    // alone.
    SlotReel renamed = sevens;
    renamed.strip[0].name = "lucky";
    const Case cases[] = {
        {"all rows counted", {sevens, sevens, sevens}, true, true, true, {"top", "middle", "bottom"}},
        {"middle only", {sevens, sevens, sevens}, false, true, false, {"middle"}},
        {"top and bottom", {sevens, sevens, sevens}, true, false, true, {"top", "bottom"}},
        {"nothing counted", {sevens, sevens, sevens}, false, false, false, {"no win"}},
        {"one reel differs", {sevens, sevens, other}, true, true, true, {"no win"}},
        {"same value, other name", {sevens, renamed, sevens}, true, true, true, {"top", "middle", "bottom"}},
    };
    for (const Case& k : cases) {
        Casino c;
        c.slot->reels = k.reels;
        c.slot->countTopRow = k.top;
        c.slot->countMiddleRow = k.middle;
        c.slot->countBottomRow = k.bottom;
        c.spin();
        Heard h = c.ear->take();
        // Three starts and three finishes come first; with fewer than six events, begin() + 6
        // below would point past the end.
        ASSERT_GE(h.size(), 6u) << k.name;
        EXPECT_EQ(Heard(h.begin() + 6, h.end()), k.result) << k.name;
    }
}

// Strips of two symbols: a reel's top and bottom show the symbol it did not stop on. Over many spins with a
// fixed seed, the reported rows always agree with the symbols shown, and wins and losses both occur.
TEST(SlotMachine, ResultsAgreeWithTheSymbolsShown) {
    Casino c(2024);
    // The strips share just the value 1, so a row matches exactly when all three reels show 1 in
    // it. Stops on 1, 1, 1 win the middle row; stops on 2, 3, 4 put 1s above and below and win top
    // and bottom; a mixture wins nothing.
    c.slot->reels = {reel({1, 2}, 0.1f), reel({1, 3}, 0.1f), reel({1, 4}, 0.1f)};
    c.slot->stopDelay = 0;
    std::set<std::string> seen;
    for (int spin = 0; spin < 40; ++spin) {
        c.spin();
        Heard h = c.ear->take();
        Heard expected;
        const char* rows[3] = {"top", "middle", "bottom"};
        for (int row = 0; row < 3; ++row) {
            auto of = [&](int r) {
                return row == 0   ? c.slot->topSymbol(r)
                       : row == 1 ? c.slot->middleSymbol(r)
                                  : c.slot->bottomSymbol(r);
            };
            if (of(0).value == of(1).value && of(1).value == of(2).value) expected.push_back(rows[row]);
        }
        if (expected.empty()) expected.push_back("no win");
        ASSERT_EQ(Heard(h.begin() + 6, h.end()), expected) << "spin " << spin;
        for (int r = 0; r < 3; ++r) {
            // The strip wraps: top and bottom are the middle's neighbours.
            EXPECT_NE(c.slot->topSymbol(r).value, c.slot->middleSymbol(r).value);
            EXPECT_EQ(c.slot->topSymbol(r).value, c.slot->bottomSymbol(r).value);
        }
        // Joins the rows into one key, so top and bottom together count as "top;bottom;" and not
        // as two outcomes.
        std::ostringstream s;
        for (auto& e : expected) s << e << ";";
        seen.insert(s.str());
    }
    EXPECT_TRUE(seen.count("middle;")) << "all reels stopped on 1";
    EXPECT_TRUE(seen.count("top;bottom;")) << "all reels stopped on their other symbol";
    EXPECT_TRUE(seen.count("no win;"));
}

TEST(SlotMachine, TheSameSeedStopsTheReelsTheSameWay) {
    // Gathers 36 middle values, three for each of twelve spins, from a new world, so the seed is
    // the sole difference between runs.
    auto stops = [](uint64_t seed) {
        Casino c(seed);
        std::vector<int> out;
        for (int spin = 0; spin < 12; ++spin) {
            c.spin();
            for (int r = 0; r < 3; ++r) out.push_back(c.slot->middleSymbol(r).value);
        }
        return out;
    };
    EXPECT_EQ(stops(5), stops(5));
    EXPECT_NE(stops(5), stops(6));
}

TEST(SlotMachine, DoesNotStartAgainWhileSpinning) {
    Casino c;
    c.slot->reels = {reel({7}, 1), reel({7}, 1), reel({7}, 1)};
    // Stops fall due at 1.0, 1.5 and 2.0 s.
    c.slot->stopDelay = 0.5f;
    c.slot->StartSpin();
    EXPECT_TRUE(c.slot->spinning());
    double t0 = c.w.time().time;
    // 70 frames last about 1.17 s, so the repeated starts fall both before reel 0 stops and
    // between its stop and that of reel 1.
    for (int i = 0; i < 70; ++i) {  // past reel 0's stop
        c.w.frame(kDt);
        c.slot->StartSpin();
    }
    EXPECT_TRUE(c.slot->spinning());
    for (int i = 0; i < 120 && c.slot->spinning(); ++i) c.w.frame(kDt);
    EXPECT_FALSE(c.slot->spinning());
    EXPECT_EQ(c.ear->heard, (Heard{"start 0", "start 1", "start 2", "finished 0", "finished 1", "finished 2",
                                   "top", "middle", "bottom"}));
    // A restart accepted in the loop could have put the last stop as late as about 3.2 s.
    EXPECT_LT(c.ear->at.back() - t0, 2 + kDt) << "the stops kept the first start's times";
    // Idle again, it starts.
    c.ear->take();
    c.slot->StartSpin();
    EXPECT_EQ(c.ear->take(), (Heard{"start 0", "start 1", "start 2"}));
}

TEST(SlotMachine, ReelsWithoutSymbolsDoNotSpin) {
    struct Case {
        const char* name;
        std::vector<SlotReel> reels;
    };
    const Case cases[] = {
        {"the default, empty strips", std::vector<SlotReel>(3)},
        {"two reels", {reel({1}), reel({1})}},
        {"one empty strip", {reel({1}), SlotReel{}, reel({1})}},
    };
    for (const Case& k : cases) {
        Casino c;
        c.slot->reels = k.reels;
        // Must exist before StartSpin(), which logs the warning during the call.
        LogCapture logs;
        c.slot->StartSpin();
        EXPECT_FALSE(c.slot->spinning()) << k.name;
        EXPECT_TRUE(logs.contains(LogLevel::Warning, "needs three reels")) << k.name;
        EXPECT_TRUE(c.ear->heard.empty()) << k.name;
        EXPECT_EQ(c.slot->middleSymbol(0).name, k.reels.empty() || k.reels[0].strip.empty() ? "" : "s1");
    }
}

TEST(SlotMachine, PlaysItsClipsAsTwoDimensionalOneShots) {
    struct Case {
        const char* name;
        std::vector<SlotReel> reels;
        size_t wins;
    };
    const Case cases[] = {
        {"a win", {reel({7}), reel({7}), reel({7})}, 1},
        {"a loss", {reel({7}), reel({7}), reel({8})}, 0},
    };
    for (const Case& k : cases) {
        Casino c;
        // Installed before the spin so the clips go to a backend that records them; the cast to
        // NullAudioBackend below relies on the name "null".
        auto& audio = AudioSystem::install(c.w, "null");
        auto clip = [](const char* name) {
            return AudioClipRef{AudioClip::create(name, std::vector<float>(441, 0.f), 1, 44100)};
        };
        c.slot->spinClip = clip("spin");
        c.slot->reelStopClip = clip("stop");
        c.slot->winClip = clip("win");
        c.slot->reels = k.reels;
        c.spin();
        auto& backend = static_cast<NullAudioBackend&>(audio.backend());
        std::vector<std::string> played;
        // Other kinds of playback are filtered out, so a clip played in any other way would be
        // missing from the list and fail the comparison.
        for (const AudioRecord& r : backend.records(AudioEvent::OneShot2D)) played.push_back(r.clip);
        std::vector<std::string> expected{"spin", "stop", "stop", "stop"};
        // One win sound per spin, although three equal reels match all three rows.
        if (k.wins) expected.push_back("win");
        EXPECT_EQ(played, expected) << k.name;
    }
}

}  // namespace
}  // namespace pf

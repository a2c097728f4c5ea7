// The world's random generator and its clock: ranges, seeds, fixed steps, frame time and its limits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/random.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// ---- random ----

TEST(RandomTimeTest, IntRangeIsHalfOpenAndGivesLoWhenEmpty) {
    struct Case {
        int lo, hi;
        // For a range with lo below hi this is hi - lo: -3..3 can give -3 to 2, six values. An
        // empty or reversed range gives lo alone, hence 1.
        int distinct;  // values seen over the draws (0: do not check)
    };
    // The widest range spans 4294967295 values, more than an int can hold, so a width computed as
    // hi - lo in int would overflow. Its distinct count is not checked, because 2000 draws cannot
    // cover it.
    const Case cases[] = {
        {0, 1, 1},
        {0, 2, 2},
        {-3, 3, 6},
        {10, 17, 7},
        {5, 5, 1},
        {5, 3, 1},
        {-2, -9, 1},
        {INT_MIN, INT_MAX, 0},
        {INT_MAX - 1, INT_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        // The fixed seed makes the draws the same on every run, so whether 2000 of them hit all
        // the values, at most seven, does not vary from run to run.
        Random r(11);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = r.range(c.lo, c.hi);
            // Covers both an empty range such as 5..5 and a reversed one such as 5..3, where lo is
            // returned although it is the larger number.
            if (c.hi <= c.lo) {
                ASSERT_EQ(v, c.lo);
            } else {
                ASSERT_GE(v, c.lo);
                ASSERT_LT(v, c.hi);
            }
            seen.insert(v);
        }
        if (c.distinct) {
            EXPECT_EQ(static_cast<int>(seen.size()), c.distinct);
        }
    }
}

TEST(RandomTimeTest, FloatRangeStaysWithinBothEnds) {
    struct Case {
        float a, b;
    };
    // Unlike the int range, the upper end may be returned and the ends may come in either order.
    // The last pair joins a large end to a tiny one, where float rounding could carry a result
    // past the small end.
    const Case cases[] = {{0, 1}, {-1, 1}, {-0.7f, 0.2f}, {2.5f, 1.1f}, {3, 3}, {-1e6f, 1e-3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        Random r(5);
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (int i = 0; i < 5000; ++i) {
            float v = r.range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    // Takes the first draw of 5000 different seeds, where the loop above takes many draws from one
    // seed.
    for (int i = 0; i < 5000; ++i) {
        Random r(static_cast<uint64_t>(i));
        float v = r.value();
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
    }
}

TEST(RandomTimeTest, FloatRangeReachesBothEndsExactly) {
    // Seeds whose first draw is the lowest and the highest the generator makes.
    constexpr uint64_t kLowest = 4994951, kHighest = 581291;
    struct Case {
        float a, b;
    };
    const Case cases[] = {{0, 1}, {-1, 1}, {-0.7f, 0.2f}, {0.1f, 0.3f}, {2.5f, 1.1f}, {-3, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        // New generators for each pair, because only the first draw after these seeds is an
        // extreme one.
        Random low(kLowest), high(kHighest);
        // The ends follow the argument order, not their size: for 2.5..1.1 the lowest draw gives
        // 2.5 and the highest 1.1. The comparison is exact, and a plain a + (b - a) in float may
        // miss b by a rounding error.
        EXPECT_EQ(low.range(c.a, c.b), c.a);
        EXPECT_EQ(high.range(c.a, c.b), c.b);
    }
    EXPECT_EQ(Random(kLowest).value(), 0.f);
    EXPECT_EQ(Random(kHighest).value(), 1.f);
}

TEST(RandomTimeTest, SameSeedSameSequence) {
    // Mixes the four kinds of draw in one sequence of 80 numbers, so a method that consumed a
    // different amount of random state would shift everything after it.
    auto draws = [](Random& r) {
        std::vector<float> out;
        for (int i = 0; i < 20; ++i) {
            // Integers below 1000 convert to float without loss, so they can share the vector and
            // still compare exactly.
            out.push_back(static_cast<float>(r.range(0, 1000)));
            out.push_back(r.range(-5.f, 5.f));
            out.push_back(r.value());
            Vec3 s = r.insideUnitSphere();
            // Different weights fold the vector into one number in which swapped components would
            // normally show.
            out.push_back(s.x + 2 * s.y + 3 * s.z);
        }
        return out;
    };
    Random a(42), b(42), c(43);
    const std::vector<float> first = draws(a);
    EXPECT_EQ(draws(b), first);
    EXPECT_NE(draws(c), first);
    // Still 42 after 80 draws: seed() gives the starting seed, not the current state.
    EXPECT_EQ(a.seed(), 42u);
    // Reseeding starts the sequence again; each world has its own generator.
    a.setSeed(42);
    EXPECT_EQ(draws(a), first);
    World w1(42), w2(42);
    // The two worlds draw one after the other. If they shared a generator, the second would
    // continue the sequence and not repeat it.
    EXPECT_EQ(draws(w1.random()), first);
    EXPECT_EQ(draws(w2.random()), first);
}

TEST(RandomTimeTest, UnitSphereAndCircle) {
    Random r(3);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_LE(r.insideUnitSphere().sqrLength(), 1.f);
        // Needs a tolerance because a normalised vector seldom has a length of exactly 1 in float;
        // the two bounds beside it do not.
        ASSERT_NEAR(r.onUnitSphere().length(), 1.f, 1e-5f);
        ASSERT_LE(r.insideUnitCircle().sqrLength(), 1.f);
    }
}

// ---- time ----

// Records the clock as fixed and frame callbacks see it.
class RtmClock : public Component {
    PF_COMPONENT(RtmClock)
  public:
    // Holds copies of the values, because the world's Time changes again before the test reads
    // them.
    struct Seen {
        bool fixed;
        float deltaTime;
        double time;
        bool inFixedStep;
    };
    std::vector<Seen> seen;
    static void reflect(TypeBuilder<RtmClock>&) {}
    void fixedUpdate() override {
        const Time& t = world().time();
        seen.push_back({true, t.deltaTime, t.time, t.inFixedStep});
    }
    void update() override {
        const Time& t = world().time();
        seen.push_back({false, t.deltaTime, t.time, t.inFixedStep});
    }
    // Counts fixed entries up to each update entry, which closes the frame. For fixed, update,
    // fixed, fixed, update the result is {1, 2}. It relies on the fixed steps of a frame running
    // before its update, and on one update per frame.
    std::vector<int> stepsPerFrame() const {
        std::vector<int> out;
        int n = 0;
        for (auto& s : seen) {
            if (s.fixed) {
                ++n;
            } else {
                out.push_back(n);
                n = 0;
            }
        }
        return out;
    }
};

class RandomTimeClockTest : public ::testing::Test {
  protected:
    void SetUp() override { registerComponent<RtmClock>(); }
};

TEST_F(RandomTimeClockTest, FixedStepsComeFromAnAccumulatorOfScaledTime) {
    struct Case {
        const char* what;
        float step;
        float timeScale;
        std::vector<float> dts;
        // The number of fixed steps expected in each frame, matching dts entry by entry.
        std::vector<int> steps;
    };
    // Most steps are powers of two, so their sums with matching frame times are exact. At 60 Hz
    // with a 0.02 s step, the first frame holds only 0.0167 s and runs none. Six frames make 0.1
    // s, five steps, so the last frame lands right on a step boundary. At half speed a 1/3 s frame
    // adds 1/6 s, or 10.67 steps, giving 10 and then 11.
    const std::vector<Case> cases = {
        {"half a step per frame", 1.f / 32, 1, {1.f / 64, 1.f / 64, 1.f / 64, 1.f / 64}, {0, 1, 0, 1}},
        {"one and a half", 1.f / 32, 1, {3.f / 64, 3.f / 64, 3.f / 64, 3.f / 64}, {1, 2, 1, 2}},
        {"default step at 60 Hz",
         0.02f,
         1,
         {1.f / 60, 1.f / 60, 1.f / 60, 1.f / 60, 1.f / 60, 1.f / 60},
         {0, 1, 1, 1, 1, 1}},
        {"half speed", 1.f / 32, 0.5f, {1.f / 32, 1.f / 32, 1.f / 32}, {0, 1, 0}},
        {"stopped", 1.f / 64, 0, {0.25f, 0.25f}, {0, 0}},
        // Every step of a long frame runs; nothing is dropped below the cap.
        {"long frame", 1.f / 64, 1, {0.25f, 1.f / 64, 1.f / 64}, {16, 1, 1}},
        // Only the part above a third of a second is lost: 21 steps and a third of one kept.
        {"capped frame", 1.f / 64, 1, {5.f, 2.f / 3 / 64, 0}, {21, 1, 0}},
        {"fraction kept after a long frame", 1.f / 64, 1, {0.2578125f, 1.f / 128}, {16, 1}},
        // The default step at the cap: 16 steps and two thirds, so the carried part makes some frames 17.
        {"capped frames at the default step",
         0.02f,
         1,
         {1.f / 3, 1.f / 3, 1.f / 3, 1.f / 3},
         {16, 17, 17, 16}},
        // Five frames a second: physics keeps pace with game time instead of running slow.
        {"five frames a second", 1.f / 64, 1, {0.25f, 0.25f, 0.25f, 0.25f}, {16, 16, 16, 16}},
        {"half speed long frames", 1.f / 64, 0.5f, {1.f / 3, 1.f / 3}, {10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // Step and scale are set before the first frame, so that the accumulator sees them from
        // the start.
        w.time().fixedDeltaTime = c.step;
        w.time().timeScale = c.timeScale;
        auto* clock = w.createObject("Clock")->addComponent<RtmClock>();
        for (float dt : c.dts) w.frame(dt);
        EXPECT_EQ(clock->stepsPerFrame(), c.steps);
        int total = 0;
        for (int n : c.steps) total += n;
        // Checks the world's own counter against the expected total, independently of what the
        // component recorded.
        EXPECT_EQ(w.time().fixedStepCount, static_cast<uint64_t>(total));
        // The fixed clock trails game time by less than one step.
        EXPECT_LE(w.time().fixedTime, w.time().time + 1e-6);
        // The small slack allows for rounding where a frame ends exactly on a step boundary.
        EXPECT_GT(w.time().fixedTime + c.step, w.time().time - 1e-6);
    }
}

TEST_F(RandomTimeClockTest, InsideFixedCallbacksTheFrameTimeIsTheFixedStep) {
    World w;
    w.time().fixedDeltaTime = 1.f / 32;
    auto* clock = w.createObject("Clock")->addComponent<RtmClock>();
    // 3/64 s is one and a half steps of 1/32 s. One step runs and half a step is carried, which
    // gives the next frame two.
    w.frame(3.f / 64);  // one step
    w.frame(3.f / 64);  // two steps
    // Stops the test here on a mismatch, since the loop below indexes the five expected entries by
    // the recorded count.
    ASSERT_EQ(clock->seen.size(), 5u);
    struct Expect {
        bool fixed;
        float deltaTime;
        double time;
    };
    // Inside a step, time is the fixed clock. The second frame's steps see 2/32 and 3/32, although
    // its update sees 6/64. These fractions are exact in binary, so the times can be compared
    // without a tolerance.
    const Expect expect[] = {
        {true, 1.f / 32, 1.0 / 32}, {false, 3.f / 64, 3.0 / 64}, {true, 1.f / 32, 2.0 / 32},
        {true, 1.f / 32, 3.0 / 32}, {false, 3.f / 64, 6.0 / 64},
    };
    for (size_t i = 0; i < clock->seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clock->seen[i].fixed, expect[i].fixed);
        EXPECT_EQ(clock->seen[i].deltaTime, expect[i].deltaTime);
        EXPECT_EQ(clock->seen[i].time, expect[i].time);
        EXPECT_EQ(clock->seen[i].inFixedStep, expect[i].fixed);
    }
    EXPECT_EQ(w.time().fixedTime, 3.0 / 32);
    EXPECT_FALSE(w.time().inFixedStep);
}

TEST_F(RandomTimeClockTest, FrameDeltaIsCappedAtAThirdOfASecondThenScaledAndRealTimeIsNot) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float dt;
        float timeScale;
        float delta;
        float unscaled;
        float real;  // per frame
        bool logged;
    };
    // The cap comes before the scale: 2 s at half speed becomes 1/3 and then 1/6. Scaling first
    // would give 1 s and, once capped, 1/3. The real-time column keeps the full 2 s.
    const Case cases[] = {
        {0.25f, 1, 0.25f, 0.25f, 0.25f, false},
        {1.f / 3, 1, 1.f / 3, 1.f / 3, 1.f / 3, false},
        {2.f, 1, 1.f / 3, 1.f / 3, 2.f, false},
        {2.f, 0.5f, 1.f / 6, 1.f / 3, 2.f, false},
        {0.25f, 0, 0, 0.25f, 0.25f, false},
        {0.25f, 0.5f, 0.125f, 0.25f, 0.25f, false},
        {0, 1, 0, 0, 0, false},
        // A delta that is no time at all counts as 0 everywhere, logged once.
        {-1.f, 1, 0, 0, 0, true},
        {kNaN, 1, 0, 0, 0, true},
        {kInf, 1, 0, 0, 0, true},
        {-kInf, 1, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " scale " << c.timeScale);
        // Several rows expect the same once-only line, so its state must be cleared before each of
        // them.
        resetLogOnce();
        LogCapture log;
        World w;
        w.time().timeScale = c.timeScale;
        // Two identical frames serve two checks: the running totals must be twice the frame value,
        // and a bad delta must be logged once and not twice.
        w.frame(c.dt);
        w.frame(c.dt);
        // A reference, so the checks after the third frame read the updated clock.
        const Time& t = w.time();
        EXPECT_FLOAT_EQ(t.deltaTime, c.delta);
        EXPECT_FLOAT_EQ(t.unscaledDeltaTime, c.unscaled);
        EXPECT_NEAR(t.time, 2.0 * c.delta, 1e-6);
        EXPECT_NEAR(t.unscaledTime, 2.0 * c.unscaled, 1e-6);
        EXPECT_NEAR(t.realtimeSinceStartup, 2.0 * c.real, 1e-6);
        EXPECT_EQ(t.frameCount, 2u);
        EXPECT_EQ(log.count("is not a finite non-negative time; counted as 0"), c.logged ? 1 : 0);
        // A bad frame leaves the clocks usable: the next good frame counts as usual.
        w.frame(0.25f);
        EXPECT_NEAR(t.unscaledTime, 2.0 * c.unscaled + 0.25, 1e-6);
        EXPECT_NEAR(t.realtimeSinceStartup, 2.0 * c.real + 0.25, 1e-6);
        // A NaN or infinity that got into a running sum would stay there, so these checks show
        // that the bad delta was replaced before it was added.
        EXPECT_TRUE(std::isfinite(t.time));
        EXPECT_TRUE(std::isfinite(t.smoothDeltaTime));
        EXPECT_TRUE(std::isfinite(t.fixedTime));
    }
}

TEST_F(RandomTimeClockTest, SmoothedFrameTimeIsAClampedExponentialAverage) {
    struct Case {
        const char* what;
        float dt;
        float timeScale;
        int frames;
        float expect;
        float tolerance;
    };
    // The second slow frame starts from the first result: 0.025 + 0.1 * (0.1 - 0.025) = 0.0325.
    // The average follows scaled time, so at scale 0 it sinks to its lower limit. Both clamped
    // rows have a tolerance of 0 because the limits must be returned exactly.
    const Case cases[] = {
        {"steady 60 Hz", 1.f / 60, 1, 30, 1.f / 60, 1e-6f},
        // One frame moves a tenth of the way: 1/60 + 0.1 * (0.1 - 1/60).
        {"one slow frame", 0.1f, 1, 1, 0.025f, 1e-6f},
        {"two slow frames", 0.1f, 1, 2, 0.0325f, 1e-6f},
        {"converges", 0.05f, 1, 200, 0.05f, 1e-5f},
        {"clamped high", 1.f / 3, 1, 100, 0.1f, 0},
        {"clamped low at time scale 0", 0.25f, 0, 100, 0.001f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.time().timeScale = c.timeScale;
        for (int i = 0; i < c.frames; ++i) w.frame(c.dt);
        EXPECT_NEAR(w.time().smoothDeltaTime, c.expect, c.tolerance);
    }
}

TEST_F(RandomTimeClockTest, GameTimeAndTimeSinceTheSceneLoaded) {
    World w;
    w.time().timeScale = 0.5f;
    // Each frame is below the cap and adds 0.125 s of game time and 0.25 s of unscaled time, so
    // four give exactly 0.5 and 1.0.
    for (int i = 0; i < 4; ++i) w.frame(0.25f);
    EXPECT_EQ(w.time().time, 0.5);
    EXPECT_EQ(w.time().unscaledTime, 1.0);
    // With no scene marked yet, the time since loading counts from the start of the world.
    EXPECT_EQ(w.time().timeSinceLevelLoad(), 0.5);
    w.markSceneLoaded();
    EXPECT_EQ(w.time().timeSinceLevelLoad(), 0.0);
    w.time().timeScale = 1;
    for (int i = 0; i < 2; ++i) w.frame(0.25f);
    // The mark was set at game time 0.5, and two frames at full speed bring it to 1.0, so the
    // difference is 0.5 again.
    EXPECT_EQ(w.time().timeSinceLevelLoad(), 0.5);
    EXPECT_EQ(w.time().time, 1.0);  // game time keeps counting from the start
    // Four frames before the mark and two after it: marking a scene does not restart the frame
    // counter.
    EXPECT_EQ(w.time().frameCount, 6u);
}

}  // namespace
}  // namespace pf

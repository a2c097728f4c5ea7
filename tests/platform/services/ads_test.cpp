// The local ads service: settings, readiness after the simulated load, showings and their results, the
// banner, the records tests read, and the static facade game code reaches it through.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/scene/scene_io.h"
#include "platform/services/ads_service.h"

namespace pf {
namespace {

// Every test builds its own World and moves it along by frames of this fixed step, so the
// simulated loads and showings end after a number of frames that can be counted. Ten frames make
// one second. Results come back through callbacks and are compared with the records the service
// keeps. The later tests put a small component into a world and call the static Ads functions from
// its hooks, because those functions look for the service of whichever world is running at that
// moment.
constexpr float kDt = 0.1f;

// Steps of 0.1f need not add up to an exact threshold, so the counts passed here stop a frame
// short of a time limit or go a frame past it.
void frames(World& w, int n) {
    for (int i = 0; i < n; ++i) w.frame(kDt);
}

TEST(AdsTest, SettingsComeFromTheStoreWithDefaults) {
    World w;
    AdsSettings defaults;
    EXPECT_FALSE(defaults.gameId.empty());
    AdsSettings fromEmpty = AdsSettings::fromPrefs(w.prefs());
    EXPECT_EQ(fromEmpty.gameId, defaults.gameId);
    EXPECT_EQ(fromEmpty.testMode, defaults.testMode);

    w.prefs().setString(kAdsGameIdKey, "1234567");
    // Stores the opposite of the default, so the later check cannot pass by falling back to it: a
    // default of true stores 0 and expects false.
    w.prefs().setInt(kAdsTestModeKey, defaults.testMode ? 0 : 1);
    AdsService& ads = AdsService::install(w);
    // Without an argument the settings come from the store, so both keys have to be written first.
    ads.initialize();
    EXPECT_TRUE(ads.isInitialized());
    EXPECT_EQ(ads.settings().gameId, "1234567");
    EXPECT_EQ(ads.settings().testMode, !defaults.testMode);
    // Stops the test here if the count is wrong, since the next line indexes the first record.
    ASSERT_EQ(ads.records().size(), 1u);
    EXPECT_EQ(ads.records()[0].kind, AdsRecord::Kind::Initialize);

    // A second initialise (a duplicated kept object) changes nothing.
    ads.initialize({"other", true});
    EXPECT_EQ(ads.settings().gameId, "1234567");
    EXPECT_EQ(ads.records().size(), 1u);
}

TEST(AdsTest, PlacementsBecomeReadyAfterTheSimulatedLoadInRealTime) {
    World w;
    w.time().timeScale = 0;  // a paused game still loads ads
    AdsService& ads = AdsService::install(w, {.loadSeconds = 1});
    EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
    ads.initialize({"42", true});
    EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
    // Nine frames are 0.9 s, just short of the one second load; the two after them bring it to 1.1
    // s.
    frames(w, 9);
    EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
    frames(w, 2);
    EXPECT_TRUE(ads.isReady(kAdsVideoPlacement));
    EXPECT_TRUE(ads.isReady(kAdsRewardedPlacement));
    // A finished load does not make an unknown placement ready.
    EXPECT_FALSE(ads.isReady("bonus"));
    EXPECT_TRUE(ads.isSupported());
}

TEST(AdsTest, ShowingsEndWithTheConfiguredResult) {
    // Each outcome gets a fresh world, so records and load timers do not carry over from the one
    // before.
    for (AdsResult outcome : {AdsResult::Finished, AdsResult::Skipped, AdsResult::Failed}) {
        SCOPED_TRACE(adsResultName(outcome));
        World w;
        AdsService& ads = AdsService::install(w, {.loadSeconds = 0.5f, .showSeconds = 2, .outcome = outcome});
        ads.initialize({"42", true});
        // Six frames are 0.6 s, past the 0.5 s load.
        frames(w, 6);
        ASSERT_TRUE(ads.isReady(kAdsRewardedPlacement));

        // A list instead of a flag, so a callback that ran twice would also fail the comparison
        // below.
        std::vector<AdsResult> got;
        ads.show(kAdsRewardedPlacement, [&](AdsResult r) { got.push_back(r); });
        EXPECT_TRUE(ads.isShowing());
        EXPECT_EQ(ads.showingPlacement(), kAdsRewardedPlacement);
        EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));  // one at a time
        // Ten frames are 1 s of the 2 s showing, hence a progress of one half. The result must not
        // have arrived yet.
        frames(w, 10);
        EXPECT_NEAR(ads.showingProgress(), 0.5f, 0.01f);
        EXPECT_TRUE(got.empty());
        // 21 frames since the call make 2.1 s, past the end of the showing.
        frames(w, 11);
        EXPECT_FALSE(ads.isShowing());
        EXPECT_EQ(got, std::vector<AdsResult>{outcome});
        EXPECT_EQ(ads.shown(outcome), std::vector<std::string>{kAdsRewardedPlacement});
        // The next ad loads after this one ended.
        EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
        // The load time starts over when a showing ends, so it takes another 0.6 s to get past 0.5
        // s.
        frames(w, 6);
        EXPECT_TRUE(ads.isReady(kAdsVideoPlacement));
    }
}

// A refused showing still reports back, with Failed, but only once the next frame runs. Callers
// can therefore rely on the callback never running before show returns.
TEST(AdsTest, ShowingWhatIsNotReadyFailsAtTheEndOfTheFrame) {
    struct Case {
        const char* name;
        bool initialise;
        int framesBefore;
        const char* placement;
    };
    // The service runs with its default options here. The loading case needs the default load to
    // take longer than its two frames, 0.2 s. The first case waits 20 frames to show that time
    // alone makes nothing ready without initialize.
    const Case cases[] = {
        {"not initialised", false, 20, kAdsVideoPlacement},
        {"still loading", true, 2, kAdsVideoPlacement},
        {"unknown placement", true, 20, "bonus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        AdsService& ads = AdsService::install(w);
        if (c.initialise) ads.initialize({"42", true});
        frames(w, c.framesBefore);
        std::vector<AdsResult> got;
        LogCapture log;
        ads.show(c.placement, [&](AdsResult r) { got.push_back(r); });
        EXPECT_TRUE(got.empty()) << "never inside the call";
        EXPECT_FALSE(ads.isShowing());
        w.frame(kDt);
        EXPECT_EQ(got, std::vector<AdsResult>{AdsResult::Failed});
        // Compares two truths: the warning must appear for the unknown placement and must be
        // absent in the other two cases.
        EXPECT_EQ(log.contains(LogLevel::Warning, "unknown placement"), std::string(c.placement) == "bonus");
    }
}

TEST(AdsTest, BannerAndAThrowingCallback) {
    World w;
    // With both times zero an ad is ready straight after initialize, with no frame run, and its
    // showing ends in the next frame.
    AdsService& ads = AdsService::install(w, {.loadSeconds = 0, .showSeconds = 0});
    ads.showBanner();
    EXPECT_FALSE(ads.isBannerVisible());  // before initialise
    ads.initialize({"42", true});
    ads.setBannerPosition(BannerPosition::TopCenter);
    ads.showBanner();
    EXPECT_TRUE(ads.isBannerVisible());
    EXPECT_EQ(ads.bannerPlacement(), kAdsBannerPlacement);
    EXPECT_EQ(ads.bannerPosition(), BannerPosition::TopCenter);
    // Plain hiding keeps the placement; passing true, as below, drops it as well.
    ads.hideBanner();
    EXPECT_FALSE(ads.isBannerVisible());
    EXPECT_EQ(ads.bannerPlacement(), kAdsBannerPlacement);
    ads.hideBanner(true);
    EXPECT_TRUE(ads.bannerPlacement().empty());

    // The exception must not escape from the frame. It becomes an error in the log, and the
    // showing still counts as shown.
    ads.show(kAdsVideoPlacement, [](AdsResult) { throw std::runtime_error("boom"); });
    LogCapture log;
    w.frame(kDt);
    EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
    EXPECT_EQ(ads.shown(), std::vector<std::string>{kAdsVideoPlacement});
}

// Game code with no world at hand: it reaches the ads only through the facade.
class AdsCaller : public Component {
    PF_COMPONENT(AdsCaller)
  public:
    bool readyAtAwake = false;  // what the facade answered in the creation hook
    std::function<void()> onUpdate;
    static void reflect(TypeBuilder<AdsCaller>& t) { t.PF_FIELD(readyAtAwake); }
    // The hook cannot return its answer, so it leaves it in a field for the test to read.
    void awake() override { readyAtAwake = Ads::isReady(); }
    void update() override {
        // Calling an empty std::function throws, so a caller without a handler does nothing.
        if (onUpdate) onUpdate();
    }
};

// Counts the requests to show a placement, whatever came of them; each comparison adds 0 or 1.
int shows(const AdsService& ads, std::string_view placement) {
    int n = 0;
    for (const AdsRecord& r : ads.records()) n += r.kind == AdsRecord::Kind::Show && r.placement == placement;
    return n;
}

struct FacadeTest : ::testing::Test {
    void SetUp() override {
        // Messages logged only once are remembered across tests in the same process. Without the
        // reset, a test that expects such a line would depend on which tests ran before it.
        resetLogOnce();
        registerComponent<AdsCaller>();
    }
    static AdsService& readyAds(World& w, const char* gameId) {
        AdsService& ads = AdsService::install(w, {.loadSeconds = 0});
        ads.initialize({gameId, true});
        return ads;
    }
};

TEST_F(FacadeTest, ReachesTheServiceOfTheWorldThatRuns) {
    World a(1), b(2);
    AdsService& adsA = readyAds(a, "a");
    AdsService& adsB = readyAds(b, "b");
    auto* callerA = a.createObject("game")->addComponent<AdsCaller>();
    auto* callerB = b.createObject("game")->addComponent<AdsCaller>();

    callerA->onUpdate = [] { Ads::showVideo(); };
    // While this frame runs, a is the current world, so the call lands in its service and b
    // records nothing.
    a.frame(kDt);
    EXPECT_EQ(shows(adsA, kAdsVideoPlacement), 1);
    EXPECT_TRUE(adsA.isShowing());
    EXPECT_EQ(shows(adsB, kAdsVideoPlacement), 0);
    EXPECT_EQ(World::current(), nullptr);

    // A world run from inside another's frame has the facade while it runs; the outer one has it back after.
    callerA->onUpdate = [&] {
        b.frame(kDt);
        // Runs after the inner frame has returned, so it shows that a is current again and not b
        // or none.
        Ads::show(kAdsRewardedPlacement);
    };
    callerB->onUpdate = [] { Ads::showVideo(); };
    a.frame(kDt);
    EXPECT_EQ(shows(adsB, kAdsVideoPlacement), 1);
    EXPECT_EQ(shows(adsA, kAdsRewardedPlacement), 1);
    EXPECT_EQ(shows(adsB, kAdsRewardedPlacement), 0);
    // Not ready while its own showing runs: showVideo then does nothing.
    EXPECT_EQ(shows(adsA, kAdsVideoPlacement), 1);
    EXPECT_EQ(World::current(), nullptr);
}

TEST_F(FacadeTest, CreationHooksOfAnInstantiateReachTheWorld) {
    World w;
    readyAds(w, "42");
    LogCapture log;
    // Added outside any frame, load or instantiate: the hook has no world to reach.
    Object* original = w.createObject("original");
    EXPECT_FALSE(original->addComponent<AdsCaller>()->readyAtAwake);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no world is running"));

    Object* copy = instantiate(w, *original);
    ASSERT_NE(copy, nullptr);
    // The original holds false, so true can only come from the copy's own awake, run while
    // instantiate had the world set.
    EXPECT_TRUE(copy->getComponent<AdsCaller>()->readyAtAwake);
}

TEST_F(FacadeTest, WithoutAServiceNothingHappensAndItSaysSoOnce) {
    World w;  // no ads service installed
    auto* caller = w.createObject("game")->addComponent<AdsCaller>();
    // Starts as true, so the check below proves that the facade really answered false.
    bool ready = true, called = false;
    caller->onUpdate = [&] {
        Ads::showVideo();
        ready = Ads::isReady(kAdsRewardedPlacement);
        Ads::show(kAdsVideoPlacement, [&](AdsResult) { called = true; });
    };
    LogCapture log;
    frames(w, 3);
    EXPECT_FALSE(ready);
    EXPECT_FALSE(called);
    // Three frames with three facade calls each make nine calls but a single log line.
    EXPECT_EQ(log.count("no ads service"), 1);
    EXPECT_EQ(AdsService::of(w), nullptr) << "the facade installs nothing";

    // Outside any frame there is no world to ask (the creation hook above already said so once).
    resetLogOnce();
    log.clear();
    Ads::showVideo();
    Ads::show();
    EXPECT_FALSE(Ads::isReady());
    EXPECT_EQ(log.count("no world is running"), 1);
}

}  // namespace
}  // namespace pf

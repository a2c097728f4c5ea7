// The ads stand-in: settings, readiness after the simulated load, showings and their results, the banner,
// and the records tests read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/log.h"
#include "platform/services/ads_service.h"

namespace pf {
namespace {

// Each test installs an AdsService in a fresh World and reads back what it reports as frames are
// stepped. Load and show times elapse only through those frames, 0.1 s apiece, so a test sets the
// times at install and then counts frames. The counts stop about one step short of a limit or one
// past it, so rounding in the summed time cannot decide a result. A normal showing needs the order
// install, initialize, frames until ready, show, then more frames until the callback has its
// result.
constexpr float kDt = 0.1f;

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
    // Stores the opposite of the default, so a lookup that fell back to the default would fail the
    // check below.
    w.prefs().setInt(kAdsTestModeKey, defaults.testMode ? 0 : 1);
    AdsService& ads = AdsService::install(w);
    // With no argument, the settings come from the world's store, which must therefore be filled
    // first.
    ads.initialize();
    EXPECT_TRUE(ads.isInitialized());
    EXPECT_EQ(ads.settings().gameId, "1234567");
    EXPECT_EQ(ads.settings().testMode, !defaults.testMode);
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
    // Nine frames make 0.9 s, short of the 1 s load; the next two make 1.1 s. Scaled time stands
    // still here, so only unscaled time can finish the load.
    frames(w, 9);
    EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
    frames(w, 2);
    EXPECT_TRUE(ads.isReady(kAdsVideoPlacement));
    EXPECT_TRUE(ads.isReady(kAdsRewardedPlacement));
    // The load time has passed, so this one is refused for its unknown name.
    EXPECT_FALSE(ads.isReady("bonus"));
    EXPECT_TRUE(ads.isSupported());
}

TEST(AdsTest, ShowingsEndWithTheConfiguredResult) {
    for (AdsResult outcome : {AdsResult::Finished, AdsResult::Skipped, AdsResult::Failed}) {
        SCOPED_TRACE(adsResultName(outcome));
        World w;
        AdsService& ads = AdsService::install(w, {.loadSeconds = 0.5f, .showSeconds = 2, .outcome = outcome});
        ads.initialize({"42", true});
        frames(w, 6);
        ASSERT_TRUE(ads.isReady(kAdsRewardedPlacement));

        std::vector<AdsResult> got;
        ads.show(kAdsRewardedPlacement, [&](AdsResult r) { got.push_back(r); });
        EXPECT_TRUE(ads.isShowing());
        EXPECT_EQ(ads.showingPlacement(), kAdsRewardedPlacement);
        EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));  // one at a time
        // Ten frames are 1 s of the 2 s showing, hence progress 0.5; eleven more reach 2.1 s and
        // end it.
        frames(w, 10);
        EXPECT_NEAR(ads.showingProgress(), 0.5f, 0.01f);
        EXPECT_TRUE(got.empty());
        frames(w, 11);
        EXPECT_FALSE(ads.isShowing());
        // Comparing the whole list also proves that the callback ran exactly once.
        EXPECT_EQ(got, std::vector<AdsResult>{outcome});
        EXPECT_EQ(ads.shown(outcome), std::vector<std::string>{kAdsRewardedPlacement});
        // The next ad loads after this one ended.
        EXPECT_FALSE(ads.isReady(kAdsVideoPlacement));
        frames(w, 6);
        EXPECT_TRUE(ads.isReady(kAdsVideoPlacement));
    }
}

TEST(AdsTest, ShowingWhatIsNotReadyFailsAtTheEndOfTheFrame) {
    struct Case {
        const char* name;
        bool initialise;
        int framesBefore;
        const char* placement;
    };
    // Install uses its default times here: the 0.2 s of "still loading" must stay below the
    // default load time, or that case would show an ad.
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
        // The failure arrives with the next frame, so a caller can finish its own work after
        // show() before the callback runs.
        w.frame(kDt);
        EXPECT_EQ(got, std::vector<AdsResult>{AdsResult::Failed});
        EXPECT_EQ(log.contains(LogLevel::Warning, "unknown placement"), std::string(c.placement) == "bonus");
    }
}

TEST(AdsTest, BannerAndAThrowingCallback) {
    World w;
    // With zero times no waiting is needed: a single frame brings the result.
    AdsService& ads = AdsService::install(w, {.loadSeconds = 0, .showSeconds = 0});
    ads.showBanner();
    EXPECT_FALSE(ads.isBannerVisible());  // before initialise
    ads.initialize({"42", true});
    ads.setBannerPosition(BannerPosition::TopCenter);
    ads.showBanner();
    EXPECT_TRUE(ads.isBannerVisible());
    EXPECT_EQ(ads.bannerPlacement(), kAdsBannerPlacement);
    EXPECT_EQ(ads.bannerPosition(), BannerPosition::TopCenter);
    ads.hideBanner();
    EXPECT_FALSE(ads.isBannerVisible());
    // A plain hide keeps the placement; only hideBanner(true) drops it.
    EXPECT_EQ(ads.bannerPlacement(), kAdsBannerPlacement);
    ads.hideBanner(true);
    EXPECT_TRUE(ads.bannerPlacement().empty());

    ads.show(kAdsVideoPlacement, [](AdsResult) { throw std::runtime_error("boom"); });
    LogCapture log;
    w.frame(kDt);
    EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
    // The showing is still recorded although its callback threw, and the exception ends as a log
    // line instead of leaving frame().
    EXPECT_EQ(ads.shown(), std::vector<std::string>{kAdsVideoPlacement});
}

}  // namespace
}  // namespace pf

// A local advertising service, with the interface the game uses: initialise, a banner, an
// interstitial placement "video" and a rewarded placement "rewardedVideo", readiness after a simulated load
// and a result callback after a simulated showing. No network. Everything runs on real (unscaled) time, as
// an ad plays on while the game is paused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/world.h"

namespace pf {

inline constexpr const char* kAdsVideoPlacement = "video";
inline constexpr const char* kAdsRewardedPlacement = "rewardedVideo";
inline constexpr const char* kAdsBannerPlacement = "bannerPlacement";

// Settings-store keys the service reads when no settings are passed in.
inline constexpr const char* kAdsGameIdKey = "ads.gameId";
inline constexpr const char* kAdsTestModeKey = "ads.testMode";  // int, 0 or 1

enum class AdsResult { Finished, Skipped, Failed };
const char* adsResultName(AdsResult r);

enum class BannerPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };

struct AdsSettings {
    std::string gameId = "0000000";  // the store's id for the game; a dummy until one is configured
#ifdef NDEBUG
    bool testMode = false;
#else
    bool testMode = true;  // debug builds only ever ask for test ads
#endif
    // The settings store's values, these defaults where a key is missing.
    static AdsSettings fromPrefs(const Prefs& p);
};

struct AdsOptions {
    float loadSeconds =
        1;  // real seconds from initialise (or the end of a showing) until a placement is ready
    float showSeconds = 2;                    // real seconds a showing lasts
    AdsResult outcome = AdsResult::Finished;  // tests make showings skip or fail
};

// One entry per call that did something, for tests.
struct AdsRecord {
    enum class Kind { Initialize, Show, Result, BannerShow, BannerHide };
    Kind kind;
    std::string placement;
    std::optional<AdsResult> result;  // Result entries
};

class AdsService : public Service {
  public:
    using ResultFn = std::function<void(AdsResult)>;

    static AdsService& install(World& w, AdsOptions options = {});
    static AdsService* of(World& w) { return w.service<AdsService>(); }

    AdsService(World& w, AdsOptions options);

    bool isSupported() const { return true; }
    // Settings from the world's settings store.
    void initialize();
    void initialize(const AdsSettings& s);
    bool isInitialized() const { return initialized_; }
    const AdsSettings& settings() const { return settings_; }
    bool debugMode = false;

    // The known placements ("video", "rewardedVideo") once loaded; never during a showing.
    bool isReady(std::string_view placement = kAdsVideoPlacement) const;
    // Starts a showing; the callback gets finished, skipped or failed at the end of a later frame. A
    // placement that is unknown or not ready fails (also at the end of the frame, never inside this call).
    void show(std::string_view placement = kAdsVideoPlacement, ResultFn callback = {});

    // The full-screen placeholder the window build draws while this is true.
    bool isShowing() const { return showing_.has_value(); }
    const std::string& showingPlacement() const;
    // 0..1 through the current showing.
    float showingProgress() const;

    void showBanner(std::string_view placement = kAdsBannerPlacement);
    // With `destroy` the banner must be shown again to come back (same as here: it has nothing to unload).
    void hideBanner(bool destroy = false);
    void setBannerPosition(BannerPosition p) { bannerPosition_ = p; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    bool isBannerVisible() const { return bannerVisible_; }
    const std::string& bannerPlacement() const { return bannerPlacement_; }

    AdsOptions& options() { return options_; }
    const std::vector<AdsRecord>& records() const { return records_; }
    // Placements whose showing ended with each result, in order.
    std::vector<std::string> shown(AdsResult r = AdsResult::Finished) const;

    void endFrame(World& w) override;

  private:
    struct Showing {
        std::string placement;
        double start = 0, end = 0;
        AdsResult outcome = AdsResult::Finished;
        ResultFn callback;
    };
    struct Pending {
        std::string placement;
        AdsResult result;
        ResultFn callback;
    };
    double now() const;
    static bool knownPlacement(std::string_view p);

    World* world_;
    AdsOptions options_;
    AdsSettings settings_;
    bool initialized_ = false;
    double readyAt_ = 0;  // real time when the placements are loaded
    std::optional<Showing> showing_;
    std::vector<Pending> pending_;
    bool bannerVisible_ = false;
    std::string bannerPlacement_;
    BannerPosition bannerPosition_ = BannerPosition::BottomCenter;
    std::vector<AdsRecord> records_;
};

// For game code that has no world at hand: the ads service of the world running on this thread
// (World::current). Without a running world or without the service, each call logs once and does nothing
// (readiness reads false, a callback is not called).
class Ads {
  public:
    // Shows the interstitial placement "video" when it is ready; otherwise nothing happens.
    static void showVideo();
    static bool isReady(std::string_view placement = kAdsVideoPlacement);
    static void show(std::string_view placement = kAdsVideoPlacement, AdsService::ResultFn callback = {});
};

}  // namespace pf

/*
 * Plays out ad requests as timed state in the service and reports their results from the frame
 * loop. initialize sets the time from which placements count as loaded; show then either opens the
 * single showing or queues a failed result. endFrame turns a showing that has run out into a
 * queued result, restarts the load wait and calls the queued callbacks, so no showing ends without
 * it. Requests and results also go into one log, which shown filters. The Ads functions at the end
 * find the current world's service and forward to it.
 */
#include "platform/services/ads_service.h"

#include <algorithm>
#include <exception>

#include "platform/base/log.h"

namespace pf {

const char* adsResultName(AdsResult r) {
    switch (r) {
        case AdsResult::Finished:
            return "finished";
        case AdsResult::Skipped:
            return "skipped";
        case AdsResult::Failed:
            return "failed";
    }
    // Reached only by a value outside the enum, which reads as a failure.
    return "failed";
}

AdsSettings AdsSettings::fromPrefs(const Prefs& p) {
    AdsSettings s;
    s.gameId = p.getString(kAdsGameIdKey, s.gameId);
    // Stored as an int, so the default is converted to 1 or 0 and any non-zero value turns test
    // mode on.
    s.testMode = p.getInt(kAdsTestModeKey, s.testMode ? 1 : 0) != 0;
    return s;
}

AdsService& AdsService::install(World& w, AdsOptions options) {
    // An existing service is returned as it is; the options passed in are then ignored.
    if (auto* a = of(w)) return *a;
    return *w.addService(std::make_unique<AdsService>(w, options));
}

AdsService::AdsService(World& w, AdsOptions options) : world_(&w), options_(options) {}

double AdsService::now() const {
    return world_->time().realtimeSinceStartup;
}

bool AdsService::knownPlacement(std::string_view p) {
    return p == kAdsVideoPlacement || p == kAdsRewardedPlacement;
}

void AdsService::initialize() {
    initialize(AdsSettings::fromPrefs(world_->prefs()));
}

void AdsService::initialize(const AdsSettings& s) {
    if (s.gameId.empty()) {
        logError("Ads: cannot initialise without a game id");
        return;
    }
    // A second call (a kept object duplicated by a scene reload) changes nothing.
    if (initialized_) return;
    settings_ = s;
    initialized_ = true;
    // With the default load time of 1, initialising at 10.0 makes the placements ready from 11.0.
    readyAt_ = now() + options_.loadSeconds;
    records_.push_back({AdsRecord::Kind::Initialize, s.gameId, std::nullopt});
    if (debugMode) logInfo("Ads: initialised game " + s.gameId + (s.testMode ? " in test mode" : ""));
}

bool AdsService::isReady(std::string_view placement) const {
    return initialized_ && knownPlacement(placement) && !showing_ && now() >= readyAt_;
}

void AdsService::show(std::string_view placement, ResultFn callback) {
    // Logged before the readiness check, so refused requests leave a Show entry too.
    records_.push_back({AdsRecord::Kind::Show, std::string(placement), std::nullopt});
    if (!isReady(placement)) {
        if (!knownPlacement(placement))
            logWarning("Ads: unknown placement \"" + std::string(placement) + "\"");
        else if (debugMode)
            logInfo("Ads: placement " + std::string(placement) + " is not ready");
        // Queued rather than called here, so the caller's callback never runs inside its own show
        // call.
        pending_.push_back({std::string(placement), AdsResult::Failed, std::move(callback)});
        return;
    }
    // One clock reading serves both ends. The outcome is copied as well, so changing options()
    // during a showing affects only later ones.
    double t = now();
    showing_ =
        Showing{std::string(placement), t, t + options_.showSeconds, options_.outcome, std::move(callback)};
}

const std::string& AdsService::showingPlacement() const {
    // The return type is a reference, so the empty case needs a string that outlives the call.
    static const std::string none;
    return showing_ ? showing_->placement : none;
}

float AdsService::showingProgress() const {
    if (!showing_) return 0;
    double len = showing_->end - showing_->start;
    // A showing of zero length counts as complete, which also avoids dividing by zero.
    if (len <= 0) return 1;
    // A showing from 10 to 12 reads 0.25 at 10.5. The clamp matters between the end time and the
    // endFrame that closes the showing.
    return static_cast<float>(std::clamp((now() - showing_->start) / len, 0.0, 1.0));
}

void AdsService::showBanner(std::string_view placement) {
    records_.push_back({AdsRecord::Kind::BannerShow, std::string(placement), std::nullopt});
    if (!initialized_) {
        logWarning("Ads: banner asked for before initialise");
        return;
    }
    bannerVisible_ = true;
    bannerPlacement_ = placement;
}

void AdsService::hideBanner(bool destroy) {
    // The log entry takes the placement name before a destroying hide clears it.
    records_.push_back({AdsRecord::Kind::BannerHide, bannerPlacement_, std::nullopt});
    bannerVisible_ = false;
    if (destroy) bannerPlacement_.clear();
}

std::vector<std::string> AdsService::shown(AdsResult r) const {
    std::vector<std::string> out;
    for (auto& rec : records_)
        if (rec.kind == AdsRecord::Kind::Result && rec.result == r) out.push_back(rec.placement);
    return out;
}

void AdsService::endFrame(World&) {
    if (showing_ && now() >= showing_->end) {
        // Queued ahead of the swap below, so the result is delivered in this same frame. The
        // showing is reset before any callback runs, so a callback already sees isShowing() as
        // false.
        pending_.push_back({showing_->placement, showing_->outcome, std::move(showing_->callback)});
        showing_.reset();
        // The next ad loads after this one, as the real service does.
        readyAt_ = now() + options_.loadSeconds;
    }
    // Callbacks may show again; those land in a fresh list for a later frame.
    std::vector<Pending> due;
    due.swap(pending_);
    for (auto& p : due) {
        // Recorded before the callback, so the log is complete even when there is no callback or
        // it throws.
        records_.push_back({AdsRecord::Kind::Result, p.placement, p.result});
        if (debugMode) logInfo("Ads: " + p.placement + " " + adsResultName(p.result));
        if (!p.callback) continue;
        // Game code: an error there must not escape the frame.
        try {
            p.callback(p.result);
        } catch (const std::exception& e) {
            logError("Ads: result callback for " + p.placement + " failed: " + e.what());
        } catch (...) {
            logError("Ads: result callback for " + p.placement + " failed");
        }
    }
}

// ---- the facade ----

namespace {
AdsService* currentAds() {
    World* w = World::current();
    if (!w) {
        logOnce(LogLevel::Warning, "ads:noworld", "Ads: called while no world is running; ignored");
        return nullptr;
    }
    AdsService* a = AdsService::of(*w);
    if (!a) logOnce(LogLevel::Warning, "ads:noservice", "Ads: the running world has no ads service; ignored");
    return a;
}
}  // namespace

void Ads::showVideo() {
    AdsService* a = currentAds();
    // Checking first means that a video that is not ready leaves no Show entry and no failed
    // result, unlike Ads::show.
    if (a && a->isReady(kAdsVideoPlacement)) a->show(kAdsVideoPlacement);
}

bool Ads::isReady(std::string_view placement) {
    AdsService* a = currentAds();
    return a && a->isReady(placement);
}

void Ads::show(std::string_view placement, AdsService::ResultFn callback) {
    if (AdsService* a = currentAds()) a->show(placement, std::move(callback));
}

}  // namespace pf

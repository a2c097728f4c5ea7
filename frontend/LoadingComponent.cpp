/*
 * Drives a loading screen from a single timer: the percentage fills first, then one background
 * load starts. Its operation is kept in asy_, and both the switch to black and the loader's own
 * removal wait for that.
 */
#include "frontend/LoadingComponent.h"

#include <algorithm>
#include <string>

#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "player/gui_label.h"

namespace city {

namespace {

constexpr float kShowTime = 2;      // seconds the line fills before the load starts
constexpr int kFirstGameScene = 3;  // build index of the demo city
constexpr float kBlackAt = 0.99f;   // load progress from which the screen goes black

}  // namespace

void LoadingComponent::reflect(pf::TypeBuilder<LoadingComponent>& t) {
    t.PF_FIELD(progress)
        .PF_FIELD(BlackScreen)
        .PF_FIELD(startDelay)
        .PF_FIELD(fantomProgress)
        .PF_FIELD(fantomTimer)
        .PF_FIELD(loadscrneOne)
        .PF_OP(LoadNextLevel);
}

void LoadingComponent::update() {
    const float dt = world().time().deltaTime;
    fantomTimer += dt;
    if (fantomTimer >= kShowTime && loadscrneOne) {
        // Cleared before the manager is looked up, so a world without one gets a single attempt
        // and not one per frame.
        loadscrneOne = false;
        auto* scenes = pf::SceneManager::of(world());
        if (!scenes) {
            pf::logGuardOnce("LoadingComponent: no scene manager; nothing to load");
            return;
        }
        world().keepAcrossLoads(&object());
        pf::Prefs& prefs = world().prefs();
        if (!prefs.hasKey("missionZero")) prefs.setInt("missionZero", kFirstGameScene);
        asy_ = scenes->loadSceneAsync(prefs.getInt("missionZero"));
    }
    if (fantomTimer < kShowTime) {
        // Half of the frame time is added, so 0.5 s shows 25%.
        fantomProgress = std::min(1.f, fantomProgress + dt * 0.5f);
        if (gui_label* l = progress.get())
            l->text = std::to_string(static_cast<int>(fantomProgress * 100)) + "%";
    }
    if (asy_ && progress && asy_->progress() >= kBlackAt)
        if (pf::Object* black = BlackScreen.get()) black->setActive(true);
}

void LoadingComponent::onGUI() {
    // This can run many times during the delay; the flag keeps it to one request, timed from the
    // first call.
    if (!asy_ || removalAsked_) return;
    removalAsked_ = true;
    world().destroy(&object(), startDelay);
}

}  // namespace city

// The driver of the scene "Loading": a progress line that fills over 2 s, then the game scene chosen by
// the setting "missionZero" (a build index; 3, the demo city, when absent) loads in the background. The
// loader's object is kept across that load and removed 1 s after it began.
#pragma once

#include <memory>

#include "platform/runtime/object.h"
#include "platform/scene/scene_manager.h"

namespace city {

class gui_label;

class LoadingComponent : public pf::Component {
    PF_COMPONENT(LoadingComponent)
  public:
    pf::Ref<gui_label> progress;      // the percentage line
    pf::Ref<pf::Object> BlackScreen;  // full-screen black, switched on as the load completes
    float startDelay = 1;             // seconds from the start of the load to the loader's removal
    float fantomProgress = 0;         // 0..1, the progress shown
    float fantomTimer = 0;            // seconds since the scene started
    bool loadscrneOne = true;         // the load has not been started yet

    static void reflect(pf::TypeBuilder<LoadingComponent>& t);

    void update() override;
    void onGUI() override;
    void LoadNextLevel() {}

  private:
    std::shared_ptr<pf::SceneLoadOperation> asy_;
    bool removalAsked_ = false;
};

}  // namespace city

// The demo City loaded with the services of a headless run (app/citygame/main.cpp, in the same order),
// in a world of its own with a scratch data folder, for benchmarks that time the running game.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/registration/game_types.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/gui.h"
#include "platform/net/data_folder.h"
#include "platform/prefs/prefs.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/ads_service.h"
#include "platform/services/system_browser.h"

namespace bench {

// Builds a ready City in its constructor and tears it down in its destructor, so one benchmark run
// owns one instance. Failures found along the way end up in error, which a caller checks before
// using world. After a failed folder creation, world and prefs are still null.
struct BenchCity {
    std::filesystem::path dataDir;
    std::unique_ptr<pf::Prefs> prefs;
    std::unique_ptr<pf::World> world;
    std::string error;  // empty when the City is loaded

    BenchCity() {
        // A function-local static runs its initializer once per process, so building a second
        // BenchCity, as for 50 and then 100 people, doesn't register the types again.
        static const bool registered = [] {
            city::registerGameTypes();
            return true;
        }();
        (void)registered;
        // mkdtemp overwrites the six X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/bench_city_XXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "no temporary data folder";
            return;
        }
        dataDir = tmpl;
        prefs = pf::Prefs::openInDir(dataDir);
        world = std::make_unique<pf::World>(1);
        pf::World& w = *world;
        w.setPrefs(prefs.get());
        w.time().targetFrameRate = 60;
        auto& scenes = pf::SceneManager::install(w);
        pf::AudioSystem::install(w, "null");
        pf::AnimationSystem::install(w);
        pf::RenderSystem::install(w).setBackend(std::make_unique<pf::NullRenderBackend>(1280, 720));
        pf::GuiSystem::install(w);
        pf::DataFolder::install(w, dataDir);
        pf::SystemBrowser::install(w, {pf::BrowserMode::Recording});
        pf::AdsService::install(w);
        if (auto e = scenes.loadBuildList(CITY_BUILD_LIST)) {
            error = *e;
            return;
        }
        if (auto e = scenes.loadNow("City")) error = *e;
    }
    ~BenchCity() {
        // The world holds a raw pointer to prefs, so it goes first; both go before their folder is
        // deleted.
        world.reset();
        prefs.reset();
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor needs.
        std::filesystem::remove_all(dataDir, ec);
    }
    BenchCity(const BenchCity&) = delete;
    BenchCity& operator=(const BenchCity&) = delete;
};

}  // namespace bench

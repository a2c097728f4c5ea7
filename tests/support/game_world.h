// A fresh world for game tests: in-memory settings, the scene manager, null audio and the animator
// system, every platform and game component registered. Tests build their hub and people in it.
#pragma once

#include <memory>

#include "app/registration/game_types.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs.h"
#include "platform/render/registration.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_manager.h"

namespace city::test {

struct GameWorld {
    std::unique_ptr<pf::Prefs> prefs = pf::Prefs::memoryOnly();
    pf::World world{42};
    pf::SceneManager* scenes = nullptr;

    GameWorld() {
        registerGameTypes();
        world.setPrefs(prefs.get());
        world.developerMode = true;
        scenes = &pf::SceneManager::install(world);
        pf::AudioSystem::install(world, "null");
        pf::AnimationSystem::install(world);
        pf::PhysicsWorld::install(world);
    }

    // Runs n frames of a fixed 1/60 s.
    void frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
};

}  // namespace city::test

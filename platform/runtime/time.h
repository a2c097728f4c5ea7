// The frame clock of one world. Game time counts scaled seconds since the world started; the time since
// the scene loaded is kept apart.
#pragma once

#include <cstdint>

namespace pf {

struct Time {
    double time = 0;          // scaled seconds since start (in fixed callbacks: the fixed clock)
    double fixedTime = 0;     // scaled seconds of completed fixed steps
    double unscaledTime = 0;  // seconds since start: the capped frame deltas, ignoring the time scale
    // Wall-clock seconds since start, never capped (the frame deltas as given; headless runs give a fixed
    // one).
    double realtimeSinceStartup = 0;
    double sceneLoadTime = 0;  // `time` when the current scene loaded
    float deltaTime = 0;       // scaled; the fixed step inside fixed callbacks; 0 at time scale 0
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 1.f / 60.f;  // exponential average (factor 0.1), clamped to [0.001, 0.1]
    float fixedDeltaTime = 0.02f;        // global; cars set 0.02 at start
    float timeScale = 1;                 // global; kept across scene loads
    float maximumDeltaTime =
        1.f / 3.f;  // s; a longer frame counts as this long, and every fixed step of it runs
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    bool inFixedStep = false;
    int targetFrameRate = 60;

    double timeSinceLevelLoad() const { return time - sceneLoadTime; }
};

}  // namespace pf

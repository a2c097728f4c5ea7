// What both kinds of on-screen pedal share: the value ramp, and a bound desktop action that holds the
// pedal as a finger would.
#pragma once

#include <string>

#include "platform/input/input.h"
#include "platform/math/scalar.h"

namespace city::pedal {

// `input` moves by `sensitivity` per second toward 1 while held, toward 0 otherwise, and stays in 0..1.
inline float ramp(float input, bool held, float sensitivity, float dt) {
    return pf::clamp01(input + (held ? sensitivity : -sensitivity) * dt);
}

// An empty name binds nothing.
inline bool actionHeld(const pf::Input& in, const std::string& action) {
    return !action.empty() && in.getAction(action);
}

}  // namespace city::pedal

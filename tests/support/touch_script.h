// Touch input scripts for the game executable's end-to-end tests. Places are screen fractions with y from
// the top, on the default screen of kScreenW x kScreenH pixels.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/math/vector.h"

namespace pf::test {

constexpr float kScreenW = 1280, kScreenH = 720;  // pixels

// A finger held on a place from frame `down` to frame `up`.
struct Press {
    const char* finger;
    Vec2 at;
    int down, up;  // frames
};

// One touch event; "down" and "move" carry the place.
inline nlohmann::json touch(int frame, const char* action, const char* finger, Vec2 at = {}) {
    nlohmann::json e{{"frame", frame}, {"touch", action}, {"finger", finger}};
    if (std::string(action) == "down" || std::string(action) == "move") {
        e["x"] = at.x * kScreenW;
        e["y"] = kScreenH - at.y * kScreenH;
    }
    return e;
}

// The script of these touches and presses, in frame order (events of one frame keep their order).
inline nlohmann::json touchScript(std::vector<nlohmann::json> touches, const std::vector<Press>& presses,
                                  const char* comment) {
    for (const Press& p : presses) {
        touches.push_back(touch(p.down, "down", p.finger, p.at));
        touches.push_back(touch(p.up, "up", p.finger));
    }
    std::stable_sort(touches.begin(), touches.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        return a["frame"].get<int>() < b["frame"].get<int>();
    });
    return {{"version", 1}, {"comment", comment}, {"events", touches}};
}

}  // namespace pf::test

// Reading a state dump (`citygame --dump`) in tests: root objects by name and components by type.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/math/vector.h"

namespace pf::test {

inline const nlohmann::json* rootNamed(const nlohmann::json& dump, const std::string& name) {
    if (!dump.is_object() || !dump.contains("objects")) return nullptr;
    for (const nlohmann::json& o : dump["objects"])
        if (!o.contains("parent") && o["name"] == name) return &o;
    return nullptr;
}

inline const nlohmann::json* component(const nlohmann::json& object, const std::string& type) {
    for (const nlohmann::json& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

// The dumped value of a component's field, or null.
inline const nlohmann::json* field(const nlohmann::json& object, const std::string& type, const char* name) {
    const nlohmann::json* c = component(object, type);
    return c && (*c)["fields"].contains(name) ? &(*c)["fields"][name] : nullptr;
}

// A dumped object's world position.
inline Vec3 position(const nlohmann::json& object) {
    const nlohmann::json& p = object["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

// Degrees, 0..360, of a dumped rotation (x, y, z, w) that turns about the vertical only.
inline float yawOf(const nlohmann::json& object) {
    const nlohmann::json& q = object["rotation"];
    const float deg = 2 * std::atan2(q[1].get<float>(), q[3].get<float>()) * 180 / 3.14159265f;
    return std::fmod(deg + 720, 360.f);
}

// Metres between two places, leaving out the height.
inline float flatDistance(Vec3 a, Vec3 b) {
    return Vec3{a.x - b.x, 0, a.z - b.z}.length();
}

// Where a player who starts at `start` ends after moving at `speed` (m/s) for `east` seconds along +x, then
// `south` seconds along -z.
inline Vec3 eastThenSouth(const nlohmann::json& start, float speed, double east, double south) {
    return position(start) + Vec3{speed * static_cast<float>(east), 0, -speed * static_cast<float>(south)};
}

}  // namespace pf::test

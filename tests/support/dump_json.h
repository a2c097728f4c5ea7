// Reading a state dump (`citygame --dump`) in tests: root objects by name and components by type.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace pf::test

/*
 * Gives operation names small dense ids and names the kinds of a Value. One process-wide table
 * maps a name to its id and, by a vector indexed with the id, back; entries are not removed, so an
 * id stays valid once given.
 */
#include "platform/runtime/value.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pf {
namespace {
struct OpNames {
    std::unordered_map<std::string, OpId> ids;
    // Each string has its own allocation because address slots keep pointers to its characters,
    // which must not move when the vector grows.
    std::vector<std::unique_ptr<std::string>> names;
};
OpNames& opNames() {
    static OpNames n;
    return n;
}
}  // namespace

OpId internOp(std::string_view name) {
    auto& n = opNames();
    auto it = n.ids.find(std::string(name));
    if (it != n.ids.end()) return it->second;
    OpId id = static_cast<OpId>(n.names.size());
    n.names.push_back(std::make_unique<std::string>(name));
    n.ids.emplace(std::string(name), id);
    return id;
}

OpId detail::internOpAtAddress(const char* name, OpAddressSlot& slot, size_t size) {
    const OpId id = internOp(std::string_view(name, strnlen(name, size)));
    const std::string& interned = *opNames().names[id];
    slot = {name, interned.c_str(), interned.size(), id};
    return id;
}

const std::string& opName(OpId id) {
    static const std::string unknown = "?";
    auto& n = opNames();
    return id < n.names.size() ? *n.names[id] : unknown;
}

size_t opCount() {
    return opNames().names.size();
}

const char* valueKindName(const Value& v) {
    // Indexed by v.index(), so the order must match the alternatives of Value.
    static const char* names[] = {"none",   "bool",   "int",       "float",    "string",
                                  "vector", "object", "transform", "component"};
    return names[v.index()];
}

}  // namespace pf

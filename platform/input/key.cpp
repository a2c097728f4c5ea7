/*
 * Translates between Key values and their text names through one table indexed by the enum's
 * number, so the table must list names in the order Key declares them.
 */
#include "platform/input/key.h"

#include <array>

namespace pf {
namespace {

// clang-format off
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "space", "return", "escape", "tab", "backspace",
    "up", "down", "left", "right",
    "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "page up", "page down", "home", "end", "insert", "delete",
};
// clang-format on

}  // namespace

std::string_view keyName(Key key) {
    int i = static_cast<int>(key);
    // A value outside the table gives an empty name instead of an out-of-bounds read.
    if (i < 0 || i >= kKeyCount) return "";
    return kNames[static_cast<std::size_t>(i)];
}

// Exact, case-sensitive search: "a" gives index 0, "A" gives nullopt.
std::optional<Key> keyFromName(std::string_view name) {
    for (int i = 0; i < kKeyCount; ++i)
        if (kNames[static_cast<std::size_t>(i)] == name) return static_cast<Key>(i);
    return std::nullopt;
}

}  // namespace pf

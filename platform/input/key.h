// Keyboard keys and their text names (the names scripts and game code use: "a", "space", "left ctrl").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pf {

// clang-format off
enum class Key : std::uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Return, Escape, Tab, Backspace,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    PageUp, PageDown, Home, End, Insert, Delete,
    Count
};
// clang-format on

inline constexpr int kKeyCount = static_cast<int>(Key::Count);

// Lower-case name: "a", "0", "space", "return", "up", "left shift", "f9", "page up", ...
std::string_view keyName(Key key);

// Exact, case-sensitive match on the names above; nullopt for anything else.
std::optional<Key> keyFromName(std::string_view name);

}  // namespace pf

// The window's side of an Input: events a window reports, already in game terms (keys, pixels from the
// bottom-left), passed on to the Input's source calls. It remembers what the window holds down, because a
// window that loses focus never hears the matching releases: focusLost() lets go of every held key and mouse
// button and cancels every touch, so nothing stays stuck down.
//
// The left mouse button acts as a finger (Input::setMouseAsFinger) from construction on. Real touches are
// named by the device's own finger ids, which are mapped to the Input's lowest-free finger ids.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "platform/input/input.h"
#include "platform/input/key.h"
#include "platform/math/vector.h"

namespace pf {

class WindowInputSource {
  public:
    explicit WindowInputSource(Input& input);

    Input& input() { return *input_; }

    // A press of a key already held (auto-repeat) and a release of a key not held are dropped.
    void keyDown(Key key);
    void keyUp(Key key);
    void mouseMove(Vec2 position);  // pixels, bottom-left
    // 0 left, 1 right, 2 middle; others are dropped. A repeated press or release is dropped too.
    void mouseButton(int button, bool down);
    void wheel(float notches);  // positive away from the user
    // Touches by the device's finger id; moves and ups of fingers that are not down are dropped.
    void touchDown(int64_t deviceFinger, Vec2 position);
    void touchMove(int64_t deviceFinger, Vec2 position);
    void touchUp(int64_t deviceFinger);

    // Keys and mouse buttons go up; touches, the mouse's finger included, are cancelled (no tap).
    void focusLost();

    bool keyHeld(Key key) const { return keys_[static_cast<size_t>(key)]; }
    int heldTouchCount() const { return static_cast<int>(touches_.size()); }

  private:
    Input* input_;
    std::array<bool, kKeyCount> keys_{};
    std::array<bool, Input::kMouseButtons> buttons_{};
    std::map<int64_t, int> touches_;  // device finger -> Input finger id
};

}  // namespace pf

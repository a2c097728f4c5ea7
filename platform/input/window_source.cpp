/*
 * Filters window events down to real changes before they reach the Input: a key or button event
 * that matches the recorded state stops here, and device finger ids are swapped for those
 * fingerDown returned. The held tables must mirror what the Input was told, since focusLost works
 * from them alone.
 */
#include "platform/input/window_source.h"

namespace pf {

WindowInputSource::WindowInputSource(Input& input) : input_(&input) {
    input_->setMouseAsFinger(true);
}

void WindowInputSource::keyDown(Key key) {
    bool& held = keys_[static_cast<size_t>(key)];
    if (held) return;
    held = true;
    input_->keyDown(key);
}

void WindowInputSource::keyUp(Key key) {
    bool& held = keys_[static_cast<size_t>(key)];
    if (!held) return;
    held = false;
    input_->keyUp(key);
}

void WindowInputSource::mouseMove(Vec2 position) {
    input_->mouseMove(position);
}

void WindowInputSource::mouseButton(int button, bool down) {
    // Must precede the cast to size_t, which would turn -1 into a huge index.
    if (button < 0 || button >= Input::kMouseButtons) return;
    bool& held = buttons_[static_cast<size_t>(button)];
    if (held == down) return;
    held = down;
    input_->mouseButton(button, down);
}

void WindowInputSource::wheel(float notches) {
    if (notches != 0) input_->wheel(notches);
}

void WindowInputSource::touchDown(int64_t deviceFinger, Vec2 position) {
    // A second down would overwrite the stored id, leaving the first Input finger impossible to
    // move or lift.
    if (touches_.count(deviceFinger)) return;
    touches_[deviceFinger] = input_->fingerDown(position);
}

void WindowInputSource::touchMove(int64_t deviceFinger, Vec2 position) {
    auto it = touches_.find(deviceFinger);
    if (it != touches_.end()) input_->fingerMove(it->second, position);
}

void WindowInputSource::touchUp(int64_t deviceFinger) {
    auto it = touches_.find(deviceFinger);
    if (it == touches_.end()) return;
    input_->fingerUp(it->second);
    touches_.erase(it);
}

void WindowInputSource::focusLost() {
    for (int k = 0; k < kKeyCount; ++k)
        if (keys_[static_cast<size_t>(k)]) keyUp(static_cast<Key>(k));
    if (buttons_[0]) {
        // Turning the mouse finger off while the button is held cancels that touch, so the release
        // below cannot end it as a tap.
        input_->setMouseAsFinger(false);
        mouseButton(0, false);
        input_->setMouseAsFinger(true);
    }
    // Button 0 is already up by now; mouseButton drops those not held.
    for (int b = 1; b < Input::kMouseButtons; ++b) mouseButton(b, false);
    for (auto& [device, id] : touches_) input_->fingerCancel(id);
    // Cleared after the loop, because erasing inside it would invalidate the iterator.
    touches_.clear();
}

}  // namespace pf

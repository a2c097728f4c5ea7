/*
 * Queues raw device events and turns them, once a frame, into the key, mouse, touch, axis, button
 * and action state that the game reads. The source methods check their arguments, keep a small
 * source-side view of fingers and the left mouse button, and append to queue_. beginFrame then
 * clears the old edges, has applyEvents replay carried_ followed by queue_, and derives touches,
 * axes, buttons and actions from the result. A queued event is therefore not visible to the
 * getters until the next beginFrame. setBindings and claimMouseButton work differently: they
 * recompute the action readings at once.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/base/log.h"

namespace pf {
namespace {

// Where axisRaw takes a reading from: held keys give -1, 0 or 1, the mouse sources give this
// frame's movement along one screen axis.
enum class AxisSource { Keys, MouseX, MouseY };

// A row's position in kAxes is the axis index used in queued events and in axes_. Only the first
// keyCount entries of negative and positive are read, so a one-key row repeats its key merely to
// fill the second slot.
struct AxisDef {
    std::string_view name;
    AxisSource source;
    // Smoothed axes ramp in updateAxes and keep a value between frames; the others are computed
    // when asked for.
    bool smoothed;
    int keyCount;
    std::array<Key, 2> negative, positive;
};

// The free keys for the right stick (I/J/K/L) and the manual gear shift (X/Z) are documented in
// docs/input-script.md; the game binds nothing else to them.
constexpr std::array<AxisDef, Input::kAxisCount> kAxes = {{
    {"Horizontal", AxisSource::Keys, true, 2, {Key::A, Key::LeftArrow}, {Key::D, Key::RightArrow}},
    {"Vertical", AxisSource::Keys, true, 2, {Key::S, Key::DownArrow}, {Key::W, Key::UpArrow}},
    {"RightH", AxisSource::Keys, false, 1, {Key::J, Key::J}, {Key::L, Key::L}},
    {"RightV", AxisSource::Keys, false, 1, {Key::K, Key::K}, {Key::I, Key::I}},
    {"Mouse X", AxisSource::MouseX, false, 0, {}, {}},
    {"Mouse Y", AxisSource::MouseY, false, 0, {}, {}},
}};

// A key plus, optionally, a mouse button; either one holds the named button.
struct ButtonDef {
    std::string_view name;
    Key key;
    std::optional<int> mouseButton;
};

// Row order fixes the index into buttons_. Mouse buttons named here are used as indices without a
// range check, so they must stay below kMouseButtons.
constexpr std::array<ButtonDef, Input::kButtonCount> kButtons = {{
    {"Jump", Key::Space, std::nullopt},
    {"Fire1", Key::LeftCtrl, 0},
    {"Fire2", Key::LeftAlt, 1},
    {"KelvoShiftUp", Key::X, std::nullopt},
    {"KelvoShiftDown", Key::Z, std::nullopt},
}};

// Names match exactly, including case and spaces. Nothing is logged here, which lets isAxis probe
// a name quietly while the getters report it.
std::optional<int> axisIndex(std::string_view name) {
    for (int i = 0; i < Input::kAxisCount; ++i)
        if (kAxes[static_cast<std::size_t>(i)].name == name) return i;
    return std::nullopt;
}

std::optional<int> buttonIndex(std::string_view name) {
    for (int i = 0; i < Input::kButtonCount; ++i)
        if (kButtons[static_cast<std::size_t>(i)].name == name) return i;
    return std::nullopt;
}

// The log key holds both the kind and the name, such as "input.axis:Foo", so an unknown axis and
// an unknown button of the same name are reported separately.
void logUnknown(std::string_view what, std::string_view name) {
    std::string key = "input." + std::string(what) + ":" + std::string(name);
    logOnce(LogLevel::Warning, key, "Unknown input " + std::string(what) + " \"" + std::string(name) + "\"");
}

bool validKey(Key key) {
    return static_cast<int>(key) < kKeyCount;
}

// Moves value by at most step and never past the target. With step 0.3 and target 1, a value
// starting at 0 reads 0.3, 0.6, 0.9 and then 1, because the last gap of 0.1 is smaller than the
// step.
float stepTowards(float value, float target, float step) {
    // The slack absorbs float rounding, so n steps of 1/n land exactly on the target.
    if (std::fabs(target - value) <= step + 1e-5f) return target;
    return value + (target > value ? step : -step);
}

}  // namespace

std::string_view touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Stationary:
            return "stationary";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Canceled:
            return "canceled";
    }
    // Reached only by a value outside the enum. Leaving out a default case lets compilers warn
    // when a new phase has no name.
    return "?";
}

// --- Source side ---

void Input::keyDown(Key key) {
    // Checked before queueing because applyEvents uses the code directly as an index into keys_.
    if (!validKey(key)) return logGuard("keyDown: key out of range");
    queue_.push_back({.kind = EventKind::KeyDown, .code = static_cast<int>(key)});
}

void Input::keyUp(Key key) {
    if (!validKey(key)) return logGuard("keyUp: key out of range");
    queue_.push_back({.kind = EventKind::KeyUp, .code = static_cast<int>(key)});
}

// Ids are reused from the bottom: with 0 and 2 down, the next finger gets 1. An id can be handed
// out again while its earlier release is still queued; applyEvents keeps the two touches apart by
// carrying the new press to a later frame.
int Input::fingerDown(Vec2 position) {
    int id = 0;
    while (std::find(sourceFingers_.begin(), sourceFingers_.end(), id) != sourceFingers_.end()) ++id;
    sourceFingers_.push_back(id);
    queue_.push_back({.kind = EventKind::FingerDown, .code = id, .position = position});
    return id;
}

void Input::fingerMove(int fingerId, Vec2 position) {
    if (std::find(sourceFingers_.begin(), sourceFingers_.end(), fingerId) == sourceFingers_.end()) {
        logOnce(LogLevel::Warning, "input.fingerMove", "Input: move of a finger that is not down");
        return;
    }
    queue_.push_back({.kind = EventKind::FingerMove, .code = fingerId, .position = position});
}

// Frees the id on the source side at once, while the touch stays listed until the queued event has
// been applied and shown for a frame.
void Input::fingerUp(int fingerId) {
    auto it = std::find(sourceFingers_.begin(), sourceFingers_.end(), fingerId);
    if (it == sourceFingers_.end()) {
        logOnce(LogLevel::Warning, "input.fingerUp", "Input: end of a finger that is not down");
        return;
    }
    sourceFingers_.erase(it);
    // If the finger ended here is the one the mouse drives, forget it, so that later mouse moves
    // and the button release do not address a finger that is gone.
    if (mouseFinger_ == fingerId) mouseFinger_.reset();
    queue_.push_back({.kind = EventKind::FingerUp, .code = fingerId});
}

void Input::fingerCancel(int fingerId) {
    auto it = std::find(sourceFingers_.begin(), sourceFingers_.end(), fingerId);
    if (it == sourceFingers_.end()) {
        logOnce(LogLevel::Warning, "input.fingerUp", "Input: end of a finger that is not down");
        return;
    }
    sourceFingers_.erase(it);
    if (mouseFinger_ == fingerId) mouseFinger_.reset();
    queue_.push_back({.kind = EventKind::FingerCancel, .code = fingerId});
}

// The position is remembered on the source side because a left press carries no position of its
// own and starts its finger here. While the mouse drives a finger, one move queues both a mouse
// event and a finger event.
void Input::mouseMove(Vec2 position) {
    sourceMouse_ = position;
    queue_.push_back({.kind = EventKind::MouseMove, .position = position});
    if (mouseFinger_) fingerMove(*mouseFinger_, position);
}

void Input::mouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtons) return logGuard("mouseButton: button out of range");
    queue_.push_back({.kind = EventKind::MouseButton, .code = button, .down = down});
    // Only a real change of the left button may start or end the mouse finger. Repeats are still
    // queued above, and applyEvents ignores them there.
    if (button != 0 || down == sourceLeftHeld_) return;
    // Tracked even while mouseAsFinger_ is off. Turning the mode on during a held press thus
    // creates no finger until the button is released and pressed again.
    sourceLeftHeld_ = down;
    if (down && mouseAsFinger_ && !mouseFinger_) {
        mouseFinger_ = fingerDown(sourceMouse_);
    } else if (!down && mouseFinger_) {
        // The id is passed by value, so fingerUp can reset mouseFinger_ while it works.
        fingerUp(*mouseFinger_);
    }
}

void Input::wheel(float delta) {
    if (!std::isfinite(delta)) return logGuard("wheel: delta not finite");
    queue_.push_back({.kind = EventKind::Wheel, .value = delta});
}

// The name is resolved now, so the queued event carries a valid index. The value is stored
// unclamped: key axes are limited to -1..1 when used, mouse axes are not.
void Input::setAxisOverride(std::string_view axis, float value) {
    auto index = axisIndex(axis);
    if (!index) return logUnknown("axis", axis);
    if (!std::isfinite(value)) return logGuard("setAxisOverride: value not finite");
    queue_.push_back({.kind = EventKind::AxisOverride, .code = *index, .value = value});
}

void Input::clearAxisOverride(std::string_view axis) {
    auto index = axisIndex(axis);
    if (!index) return logUnknown("axis", axis);
    queue_.push_back({.kind = EventKind::AxisClear, .code = *index});
}

// Not summed or held back: the last value queued before a frame wins and stays until another one
// arrives.
void Input::setAcceleration(Vec3 acceleration) {
    queue_.push_back({.kind = EventKind::Acceleration, .vector = acceleration});
}

void Input::setMouseAsFinger(bool enabled) {
    mouseAsFinger_ = enabled;
    if (!enabled && mouseFinger_) fingerCancel(*mouseFinger_);
}

// --- Frame ---

void Input::beginFrame(float dt) {
    // The negated comparison is also true for NaN. With dt set to 0 the events are still applied,
    // but smoothed axes do not ramp during this frame.
    if (!(dt >= 0) || !std::isfinite(dt)) {
        logGuard("beginFrame: dt negative or not finite");
        dt = 0;
    }
    // Edges last one frame, so they are cleared before new events can set them; held carries over.
    for (Edge& k : keys_) k.down = k.up = false;
    for (Edge& b : mouseButtons_) b.down = b.up = false;
    wheelDelta_ = 0;
    // Ended touches were listed for one frame and go now. This must precede applyEvents, or a
    // carried press that reuses the id would find the old entry and be dropped.
    std::erase_if(active_, [](const ActiveTouch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // Surviving touches start as Stationary, with their position saved as the base for this
    // frame's delta. Events then override the phase.
    for (ActiveTouch& t : active_) {
        t.phase = TouchPhase::Stationary;
        t.startOfFrame = t.position;
    }
    // Taken before the events so that mouseDelta_ covers all moves of the frame. The first known
    // position replaces it in applyEvents.
    mouseAtFrameStart_ = mousePosition_;

    applyEvents();

    touchList_.clear();
    for (ActiveTouch& t : active_) {
        // Compares the final position with the starting one, so a finger that moves away and comes
        // back within a frame stays Stationary. Began, Ended and Canceled are kept, and an ending
        // touch still reports its last movement as delta.
        if (t.phase == TouchPhase::Stationary && !(t.position == t.startOfFrame)) t.phase = TouchPhase::Moved;
        Vec2 delta = t.phase == TouchPhase::Began ? Vec2{} : t.position - t.startOfFrame;
        touchList_.push_back({t.fingerId, t.phase, t.position, delta});
    }
    mouseDelta_ = mousePosition_ - mouseAtFrameStart_;
    updateAxes(dt);
    updateButtons();
    // A claim ends once its button is up. A release and a new press of one button cannot fall in
    // the same frame, so the next press starts unclaimed.
    for (std::size_t b = 0; b < claimed_.size(); ++b)
        if (!mouseButtons_[b].held) claimed_[b] = false;
    // Saves the previous held state before updateActions overwrites it. The saved copy lets
    // updateActions run again later in the frame and still compare with the same starting point.
    for (std::size_t i = 0; i < actions_.size(); ++i) actionsWas_[i] = actions_[i].held;
    updateActions();
}

void Input::applyEvents() {
    // Older carried events go first to keep the order for each channel. They are moved out because
    // the loop below fills carried_ again while it walks the local list.
    std::vector<Event> events = std::move(carried_);
    carried_.clear();
    events.insert(events.end(), queue_.begin(), queue_.end());
    queue_.clear();

    // Channels that changed this frame (keys, then mouse buttons, then finger ids): anything further
    // for them is carried to the next frame, keeping their order.
    std::vector<int> changed;
    // Gives keys, mouse buttons and fingers separate number ranges. Kinds that belong to no
    // channel fall into the finger range as well, but their result is not used.
    auto channel = [](EventKind kind, int code) {
        switch (kind) {
            case EventKind::KeyDown:
            case EventKind::KeyUp:
                return code;
            case EventKind::MouseButton:
                return kKeyCount + code;
            default:
                return kKeyCount + kMouseButtons + code;
        }
    };
    auto changedAlready = [&](int ch) {
        return std::find(changed.begin(), changed.end(), ch) != changed.end();
    };
    // Records the channel as changed only if the state really flips. A repeated press therefore
    // does not delay a release that follows it in the same frame.
    auto setEdge = [&](Edge& edge, bool down, int ch) {
        if (edge.held == down) return;  // a repeat, or a release of something not held
        edge.held = down;
        (down ? edge.down : edge.up) = true;
        changed.push_back(ch);
    };

    for (const Event& e : events) {
        switch (e.kind) {
            case EventKind::KeyDown:
            case EventKind::KeyUp:
            case EventKind::MouseButton:
            case EventKind::FingerDown:
            case EventKind::FingerMove:
            case EventKind::FingerUp:
            case EventKind::FingerCancel:
                // For a key tapped twice between frames, down, up, down, up are applied one per
                // frame over four frames. Once one event of a channel waits, the later ones wait
                // too, since the channel stays in changed until the end of this call.
                if (changedAlready(channel(e.kind, e.code))) {
                    carried_.push_back(e);
                    continue;
                }
                break;
            default:
                break;
        }
        int ch = channel(e.kind, e.code);
        switch (e.kind) {
            case EventKind::KeyDown:
                setEdge(keys_[static_cast<std::size_t>(e.code)], true, ch);
                break;
            case EventKind::KeyUp:
                setEdge(keys_[static_cast<std::size_t>(e.code)], false, ch);
                break;
            case EventKind::MouseButton:
                setEdge(mouseButtons_[static_cast<std::size_t>(e.code)], e.down, ch);
                break;
            case EventKind::FingerDown: {
                if (findTouch(e.code)) break;
                // Inserts at the sorted place, which keeps active_, and touchList_ copied from it,
                // in finger id order.
                auto at = std::lower_bound(active_.begin(), active_.end(), e.code,
                                           [](const ActiveTouch& t, int id) { return t.fingerId < id; });
                active_.insert(at, {e.code, TouchPhase::Began, e.position, e.position});
                changed.push_back(ch);
                break;
            }
            case EventKind::FingerMove:
                // A move does not mark the channel, so several moves in one frame collapse to the
                // last one and a release may follow in that frame. A move queued after the press
                // waits, so the Began frame shows the press position.
                if (ActiveTouch* t = findTouch(e.code)) t->position = e.position;
                break;
            case EventKind::FingerUp:
            case EventKind::FingerCancel:
                if (ActiveTouch* t = findTouch(e.code)) {
                    // The entry stays in active_ with its final phase; the next beginFrame removes
                    // it.
                    t->phase = e.kind == EventKind::FingerUp ? TouchPhase::Ended : TouchPhase::Canceled;
                    changed.push_back(ch);
                }
                break;
            case EventKind::MouseMove:
                mousePosition_ = e.position;
                // The first position ever known is where the mouse was, not a jump from the origin.
                if (!mouseKnown_) mouseAtFrameStart_ = e.position;
                mouseKnown_ = true;
                break;
            case EventKind::Wheel:
                wheelDelta_ += e.value;
                break;
            case EventKind::AxisOverride:
                axes_[static_cast<std::size_t>(e.code)].override = e.value;
                break;
            case EventKind::AxisClear:
                axes_[static_cast<std::size_t>(e.code)].override.reset();
                break;
            case EventKind::Acceleration:
                acceleration_ = e.vector;
                break;
        }
    }
}

// Also finds touches that ended this frame. The pointer is into active_, so inserting or erasing
// there invalidates it.
Input::ActiveTouch* Input::findTouch(int fingerId) {
    for (ActiveTouch& t : active_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void Input::updateAxes(float dt) {
    for (int i = 0; i < kAxisCount; ++i) {
        const AxisDef& def = kAxes[static_cast<std::size_t>(i)];
        AxisState& state = axes_[static_cast<std::size_t>(i)];
        if (!def.smoothed) continue;
        if (state.override) {
            // Smoothing resumes from the forced value once the override is cleared.
            state.value = std::clamp(*state.override, -1.0f, 1.0f);
            continue;
        }
        float target = axisRaw(i);
        // On a reversal the value drops to 0 first instead of ramping back. At 0.8 with the
        // opposite key pressed and dt 0.1, the result is -0.3 in the same frame, not 0.5.
        if (target != 0 && state.value != 0 && (target > 0) != (state.value > 0)) state.value = 0;
        // The rate is per second, so a full ramp from 0 to 1 takes a third of a second at a rate
        // of 3.
        state.value = stepTowards(state.value, target, (target == 0 ? kAxisGravity : kAxisSensitivity) * dt);
    }
}

float Input::axisRaw(int axis) const {
    const AxisDef& def = kAxes[static_cast<std::size_t>(axis)];
    switch (def.source) {
        case AxisSource::MouseX:
            return mouseDelta_.x * kMouseAxisScale;
        case AxisSource::MouseY:
            return mouseDelta_.y * kMouseAxisScale;
        case AxisSource::Keys:
            break;
    }
    bool negative = false, positive = false;
    for (int k = 0; k < def.keyCount; ++k) {
        negative |= keys_[static_cast<std::size_t>(def.negative[static_cast<std::size_t>(k)])].held;
        positive |= keys_[static_cast<std::size_t>(def.positive[static_cast<std::size_t>(k)])].held;
    }
    // Two keys for the same direction still count as 1. Opposite keys cancel to 0, which
    // updateAxes treats like a release.
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

// An override wins for both readings. Without one, raw matters only for smoothed axes, as the
// others have no stored value and go straight to axisRaw.
float Input::axisValue(int axis, bool raw) const {
    const AxisDef& def = kAxes[static_cast<std::size_t>(axis)];
    const AxisState& state = axes_[static_cast<std::size_t>(axis)];
    if (state.override)
        return def.source == AxisSource::Keys ? std::clamp(*state.override, -1.0f, 1.0f) : *state.override;
    if (def.smoothed && !raw) return state.value;
    return axisRaw(axis);
}

bool Input::buttonHeldNow(int button) const {
    const ButtonDef& def = kButtons[static_cast<std::size_t>(button)];
    if (keys_[static_cast<std::size_t>(def.key)].held) return true;
    return def.mouseButton && mouseButtons_[static_cast<std::size_t>(*def.mouseButton)].held;
}

// Edges come from the combined state, so pressing LeftCtrl while the left mouse button already
// holds Fire1 gives no second down. The previous state is read from edge.held itself, so this must
// run once per frame: a second run would erase the edges.
void Input::updateButtons() {
    for (int i = 0; i < kButtonCount; ++i) {
        Edge& edge = buttons_[static_cast<std::size_t>(i)];
        bool now = buttonHeldNow(i);
        edge.down = now && !edge.held;
        edge.up = !now && edge.held;
        edge.held = now;
    }
}

// Compares with actionsWas_ rather than with the last result, which makes repeated calls within a
// frame harmless to the edges.
void Input::updateActions() {
    const auto& table = bindings_.actions();
    for (std::size_t i = 0; i < actions_.size() && i < table.size(); ++i) {
        Edge& edge = actions_[i];
        const bool was = actionsWas_[i];
        edge.held = actionHeldNow(table[i]);
        edge.down = edge.held && !was;
        edge.up = !edge.held && was;
    }
}

// Bindings come from a table supplied by the caller, so their mouse buttons are range-checked here
// and unusable ones are skipped. A claimed mouse button is ignored, but a key bound to the same
// action can still hold it.
bool Input::actionHeldNow(const InputAction& action) const {
    for (const InputBinding& b : action.bindings) {
        if (b.key && validKey(*b.key) && keys_[static_cast<std::size_t>(*b.key)].held) return true;
        if (b.mouseButton && *b.mouseButton >= 0 && *b.mouseButton < kMouseButtons) {
            const auto m = static_cast<std::size_t>(*b.mouseButton);
            if (mouseButtons_[m].held && !claimed_[m]) return true;
        }
    }
    return false;
}

// --- Queries ---

Touch Input::touch(int index) const {
    // A bad index yields a default Touch, with finger id -1 and phase Canceled.
    if (index < 0 || index >= touchCount()) {
        logOnce(LogLevel::Warning, "input.touch.index", "Input: touch index out of range");
        return {};
    }
    return touchList_[static_cast<std::size_t>(index)];
}

bool Input::getKey(Key key) const {
    return validKey(key) && keys_[static_cast<std::size_t>(key)].held;
}
bool Input::getKeyDown(Key key) const {
    return validKey(key) && keys_[static_cast<std::size_t>(key)].down;
}
bool Input::getKeyUp(Key key) const {
    return validKey(key) && keys_[static_cast<std::size_t>(key)].up;
}

// Returns null for an unknown name, which the three name getters turn into false.
const Input::Edge* Input::keyEdge(std::string_view name) const {
    auto key = keyFromName(name);
    if (!key) {
        logUnknown("key", name);
        return nullptr;
    }
    return &keys_[static_cast<std::size_t>(*key)];
}

bool Input::getKey(std::string_view name) const {
    const Edge* e = keyEdge(name);
    return e && e->held;
}
bool Input::getKeyDown(std::string_view name) const {
    const Edge* e = keyEdge(name);
    return e && e->down;
}
bool Input::getKeyUp(std::string_view name) const {
    const Edge* e = keyEdge(name);
    return e && e->up;
}

bool Input::getMouseButton(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[static_cast<std::size_t>(button)].held;
}
bool Input::getMouseButtonDown(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[static_cast<std::size_t>(button)].down;
}
bool Input::getMouseButtonUp(int button) const {
    return button >= 0 && button < kMouseButtons && mouseButtons_[static_cast<std::size_t>(button)].up;
}

float Input::getAxis(std::string_view name) const {
    auto index = axisIndex(name);
    if (!index) {
        logUnknown("axis", name);
        return 0;
    }
    return axisValue(*index, false);
}

float Input::getAxisRaw(std::string_view name) const {
    auto index = axisIndex(name);
    if (!index) {
        logUnknown("axis", name);
        return 0;
    }
    return axisValue(*index, true);
}

bool Input::isAxis(std::string_view name) {
    return axisIndex(name).has_value();
}

const Input::Edge* Input::buttonEdge(std::string_view name) const {
    auto index = buttonIndex(name);
    if (!index) {
        logUnknown("button", name);
        return nullptr;
    }
    return &buttons_[static_cast<std::size_t>(*index)];
}

bool Input::getButton(std::string_view name) const {
    const Edge* e = buttonEdge(name);
    return e && e->held;
}
bool Input::getButtonDown(std::string_view name) const {
    const Edge* e = buttonEdge(name);
    return e && e->down;
}
bool Input::getButtonUp(std::string_view name) const {
    const Edge* e = buttonEdge(name);
    return e && e->up;
}

bool Input::isButton(std::string_view name) {
    return buttonIndex(name).has_value();
}

void Input::setBindings(InputBindings bindings) {
    bindings_ = std::move(bindings);
    // actions_ and actionsWas_ are parallel to the table by index, so they must be resized
    // whenever bindings_ is replaced.
    actions_.assign(bindings_.actions().size(), Edge{});
    actionsWas_.assign(bindings_.actions().size(), false);
    // Read at once, so an action held when the table arrives shows as held, not as a fresh press.
    updateActions();
    for (Edge& e : actions_) e.down = false;
    // Makes the current hold the baseline, so a claim later in this frame that takes the hold away
    // reports an up.
    for (std::size_t i = 0; i < actions_.size(); ++i) actionsWas_[i] = actions_[i].held;
}

const Input::Edge* Input::actionEdge(std::string_view name) const {
    const auto& table = bindings_.actions();
    // If two actions share a name, the first one in the table answers.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return &actions_[i];
    if (!table.empty()) logUnknown("action", name);
    return nullptr;
}

bool Input::getAction(std::string_view name) const {
    const Edge* e = actionEdge(name);
    return e && e->held;
}
bool Input::getActionDown(std::string_view name) const {
    const Edge* e = actionEdge(name);
    return e && e->down;
}
bool Input::getActionUp(std::string_view name) const {
    const Edge* e = actionEdge(name);
    return e && e->up;
}

// Meant for after beginFrame, since a press still in the queue is not held yet and would be left
// unclaimed. Named buttons and getMouseButton ignore claims.
void Input::claimMouseButton(int button) {
    if (button < 0 || button >= kMouseButtons) return logGuard("claimMouseButton: button out of range");
    const auto b = static_cast<std::size_t>(button);
    if (!mouseButtons_[b].held || claimed_[b]) return;
    claimed_[b] = true;
    // Recomputes this frame's edges. An action pressed this frame loses both held and down with no
    // up, while one held since an earlier frame reports up now.
    updateActions();
}

bool Input::mouseButtonClaimed(int button) const {
    return button >= 0 && button < kMouseButtons && claimed_[static_cast<std::size_t>(button)];
}

}  // namespace pf

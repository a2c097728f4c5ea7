// Per-frame input state of one world: touches, keys, mouse, named axes and buttons, tilt.
//
// A source (the window backend or an InputScript) queues raw events between frames; beginFrame turns
// them into the state the frame reads. Each key, mouse button and finger changes at most once per
// frame: an event that would be its second change in the same frame, and every later event for it,
// waits for the next frame. So a press and a release inside one frame give one frame with the key
// held and "down", then one frame with it released and "up"; a finger that goes down and up inside
// one frame is listed Began, then Ended a frame later.
//
// Bound actions (a table of action name -> keys and mouse buttons, see input_bindings.h) are held while
// any of their bindings is held. A mouse press that the game's own touch controls take (claimMouseButton)
// holds no action until it is released, so a press on a HUD button is that button's and nothing else's.
//
// Sections: types; source side (queueing); frame; queries (touches, keys, mouse, axes, buttons, bound
// actions, tilt).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/input/input_bindings.h"
#include "platform/input/key.h"
#include "platform/math/vector.h"

namespace pf {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

std::string_view touchPhaseName(TouchPhase phase);

struct Touch {
    int fingerId = -1;
    TouchPhase phase = TouchPhase::Canceled;
    Vec2 position;       // pixels, origin bottom-left
    Vec2 deltaPosition;  // pixels moved since the previous frame (zero in the Began frame)
};

class Input {
  public:
    static constexpr int kMouseButtons = 3;         // 0 left, 1 right, 2 middle
    static constexpr float kMouseAxisScale = 0.1f;  // "Mouse X"/"Mouse Y" units per pixel of movement
    static constexpr float kAxisSensitivity = 3;    // per second, towards a held direction
    static constexpr float kAxisGravity = 3;        // per second, back to 0 when released
    static constexpr int kAxisCount = 6;
    static constexpr int kButtonCount = 5;

    Input() = default;

    // --- Source side: queued until the next beginFrame, applied in call order. ---
    void keyDown(Key key);
    void keyUp(Key key);
    // A new touch at a position (pixels, bottom-left); returns its finger id, the lowest id not held
    // by a touch that is still down on the source side (an id is free again right after its up).
    int fingerDown(Vec2 position);
    void fingerMove(int fingerId, Vec2 position);
    void fingerUp(int fingerId);
    void fingerCancel(int fingerId);
    void mouseMove(Vec2 position);  // pixels, bottom-left
    void mouseButton(int button, bool down);
    void wheel(float delta);  // notches, positive away from the user; summed over the frame
    // Forces a named axis to a value for both readings until cleared (tests and scripts).
    void setAxisOverride(std::string_view axis, float value);
    void clearAxisOverride(std::string_view axis);
    void setAcceleration(Vec3 acceleration);  // g (1 = standard gravity), device axes

    // The left mouse button acts as a finger (finger 0 when no other touch is down). Takes effect
    // at once on the source side; turning it off while the button is held cancels that touch.
    void setMouseAsFinger(bool enabled);
    bool mouseAsFinger() const { return mouseAsFinger_; }

    // --- Frame: turns the queued events into this frame's state. dt in seconds (real frame time). ---
    void beginFrame(float dt);

    // --- Touches, listed by finger id. ---
    int touchCount() const { return static_cast<int>(touchList_.size()); }
    Touch touch(int index) const;
    std::span<const Touch> touches() const { return touchList_; }

    // --- Keys. The name forms take the names of keyName(); an unknown name logs once, reads false. ---
    bool getKey(Key key) const;
    bool getKeyDown(Key key) const;
    bool getKeyUp(Key key) const;
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;
    bool getKeyUp(std::string_view name) const;

    // --- Mouse. ---
    Vec2 mousePosition() const { return mousePosition_; }  // pixels, bottom-left
    Vec2 mouseDelta() const { return mouseDelta_; }        // pixels since the previous frame
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    float wheelDelta() const { return wheelDelta_; }  // notches this frame
    // Read by the window backend; the game sets it.
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }

    // --- Named axes ("Horizontal", "Vertical", "RightH", "RightV", "Mouse X", "Mouse Y"). ---
    // An unknown name logs once and reads 0. Key axes read -1..1; the mouse axes are not clamped.
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;
    static bool isAxis(std::string_view name);

    // --- Named buttons ("Jump", "Fire1", "Fire2", "KelvoShiftUp", "KelvoShiftDown"). ---
    // A button is held while any of its bindings is held; down and up are edges of that.
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    static bool isButton(std::string_view name);

    // --- Bound actions, by the names of the table given (none: every action reads false, silently). ---
    // An unknown name with a table given logs once and reads false. Down and up are edges of held.
    void setBindings(InputBindings bindings);
    const InputBindings& bindings() const { return bindings_; }
    bool hasAction(std::string_view name) const { return bindings_.find(name) != nullptr; }
    bool getAction(std::string_view name) const;
    bool getActionDown(std::string_view name) const;
    bool getActionUp(std::string_view name) const;
    // The press of a held mouse button belongs to a touch control: until its release it holds no action,
    // and this frame's readings of the actions change at once. A button not held is left alone.
    void claimMouseButton(int button);
    bool mouseButtonClaimed(int button) const;

    // --- Tilt: zero without a sensor. ---
    Vec3 acceleration() const { return acceleration_; }

  private:
    enum class EventKind {
        KeyDown,
        KeyUp,
        FingerDown,
        FingerMove,
        FingerUp,
        FingerCancel,
        MouseMove,
        MouseButton,
        Wheel,
        AxisOverride,
        AxisClear,
        Acceleration
    };
    struct Event {
        EventKind kind;
        int code = 0;  // key, button, finger id or axis index
        bool down = false;
        Vec2 position{};
        float value = 0;
        Vec3 vector{};
    };
    struct Edge {
        bool held = false, down = false, up = false;
    };
    struct ActiveTouch {
        int fingerId = 0;
        TouchPhase phase = TouchPhase::Began;
        Vec2 position, startOfFrame;
    };
    struct AxisState {
        float value = 0;  // smoothed
        std::optional<float> override;
    };

    void applyEvents();
    void updateAxes(float dt);
    void updateButtons();
    ActiveTouch* findTouch(int fingerId);
    float axisRaw(int axis) const;
    float axisValue(int axis, bool raw) const;
    bool buttonHeldNow(int button) const;
    const Edge* buttonEdge(std::string_view name) const;
    const Edge* keyEdge(std::string_view name) const;
    void updateActions();
    bool actionHeldNow(const InputAction& action) const;
    const Edge* actionEdge(std::string_view name) const;

    std::vector<Event> queue_;
    std::vector<Event> carried_;  // events held back from the previous frame, in order

    // Source side: ids of touches that are down as the source sees them, the mouse finger.
    std::vector<int> sourceFingers_;
    std::optional<int> mouseFinger_;
    Vec2 sourceMouse_;
    bool sourceLeftHeld_ = false;
    bool mouseAsFinger_ = false;

    std::array<Edge, kKeyCount> keys_{};
    std::array<Edge, kMouseButtons> mouseButtons_{};
    std::vector<ActiveTouch> active_;  // sorted by finger id
    std::vector<Touch> touchList_;
    Vec2 mousePosition_, mouseDelta_, mouseAtFrameStart_;
    bool mouseKnown_ = false;
    float wheelDelta_ = 0;
    bool cursorVisible_ = true;
    Vec3 acceleration_;
    std::array<AxisState, kAxisCount> axes_{};
    std::array<Edge, kButtonCount> buttons_{};
    InputBindings bindings_;
    std::vector<Edge> actions_;     // by the table's order
    std::vector<bool> actionsWas_;  // held at the end of the previous frame
    std::array<bool, kMouseButtons> claimed_{};
};

}  // namespace pf

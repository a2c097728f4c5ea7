// A JSON timeline of input events that drives an Input headless (format: docs/input-script.md).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/key.h"
#include "platform/math/vector.h"

namespace pf {

struct InputScriptResult;

class InputScript {
  public:
    enum class EventKind {
        Key,
        KeyTap,
        Touch,
        MouseMove,
        MouseButton,
        MouseWheel,
        Axis,
        Acceleration,
        MouseAsFinger
    };
    enum class TouchAction { Down, Move, Up, Cancel };

    // One parsed event; which fields mean something depends on kind.
    struct Event {
        std::optional<int> frame;    // due at this frame index (exactly one of frame and time is set)
        std::optional<double> time;  // due at the first frame whose time reaches this, seconds
        EventKind kind = EventKind::Key;
        Key key = Key::A;
        bool down = false;  // Key, MouseButton
        TouchAction touch = TouchAction::Down;
        std::string finger;            // script name of the touch
        std::optional<Vec2> position;  // pixels, bottom-left (Touch, MouseMove, MouseButton)
        int button = 0;                // MouseButton: 0 left, 1 right, 2 middle
        float delta = 0;               // MouseWheel, notches
        std::string axis;              // Axis
        std::optional<float> value;    // Axis: the forced value; nullopt clears the override
        Vec3 acceleration;             // Acceleration, g
        bool enabled = false;          // MouseAsFinger
    };

    // Errors name the event and the field: "events[3].key: unknown key name \"foo\"". A non-empty
    // source (a file name) prefixes the message.
    static InputScriptResult parse(std::string_view text, std::string_view source = {});
    static InputScriptResult loadFile(const std::string& path);

    // Queues on the input every event due and not yet applied, in file order. Call it once per frame
    // before Input::beginFrame, with the index of the frame about to run (the first frame is 0) and
    // its unscaled time in seconds since the run started (0 for the first frame).
    void apply(Input& input, int frame, double time);

    // Every event has been applied.
    bool finished() const;
    // Forgets what has been applied and which touches the script holds (to replay on a fresh Input).
    void rewind();

    const std::vector<Event>& events() const { return events_; }

  private:
    void applyEvent(Input& input, std::size_t index);

    void sortByDue();

    std::vector<Event> events_;
    // Event indexes by due frame and by due time (ties in file order), and how far each has been applied:
    // a frame looks only at the events that fall due in it.
    std::vector<std::size_t> byFrame_, byTime_;
    std::size_t frameCursor_ = 0, timeCursor_ = 0;
    std::vector<std::size_t> due_;        // this call's due events, reused
    std::map<std::string, int> fingers_;  // script finger name -> finger id while down
};

struct InputScriptResult {
    std::optional<InputScript> script;
    std::string error;  // empty on success
    bool ok() const { return script.has_value(); }
};

}  // namespace pf

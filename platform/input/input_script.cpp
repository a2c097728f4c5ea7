/*
 * Reads a JSON timeline of input events and plays it into an Input as frames and seconds go by.
 * parse has readScript check the document and build one Event per entry through EventReader and a
 * reader for the event's kind; any ScriptError thrown on the way becomes the result's message.
 * sortByDue then splits the events into a frame timeline and a time timeline, each with a cursor.
 * Each apply call moves both cursors over what has come due and passes those events to applyEvent,
 * which keeps the map from script finger names to the ids that Input gave out. rewind resets the
 * cursors and that map for another run.
 */
#include "platform/input/input_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/base/json_read.h"
#include "platform/base/log.h"

namespace pf {
namespace {

using nlohmann::json;

// Accumulated frame times drift by a few ulps; an event at 1.5 s must still fall on the frame at 1.5 s.
constexpr double kTimeSlack = 1e-6;

constexpr int kVersion = 1;

// Parse failures travel as this inside the parser only; parse() turns them into the result's text.
struct ScriptError {
    std::string text;
};

std::string inQuotes(std::string_view s) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    return std::string("\"").append(s).append("\"");
}

// Gives checked access to the fields of one event and records each name asked for, so that
// leftovers can be found at the end. It holds a reference to the JSON object, which must outlive
// the reader.
class EventReader {
  public:
    EventReader(const json& object, std::size_t index)
        : object_(object), where_("events[" + std::to_string(index) + "]") {}

    // An empty field blames the event as a whole, as in "events[3]: ...". Since this does not
    // return, callers carry on after it without an else.
    [[noreturn]] void fail(std::string_view field, std::string_view message) const {
        std::string at = field.empty() ? where_ : where_ + "." + std::string(field);
        throw ScriptError{at + ": " + std::string(message)};
    }

    // Asking is what makes a field known, whether or not it is present. A reader must therefore
    // ask for each field it accepts, or rejectUnknownFields will refuse it.
    bool has(const char* field) {
        used_.insert(field);
        return object_.contains(field);
    }

    const json& require(const char* field) {
        if (!has(field)) fail(field, "missing field");
        return object_.at(field);
    }

    std::string string(const char* field) {
        const json& v = require(field);
        if (!v.is_string()) fail(field, "expected a string");
        return v.get<std::string>();
    }

    bool boolean(const char* field) {
        const json& v = require(field);
        if (!v.is_boolean()) fail(field, "expected true or false");
        return v.get<bool>();
    }

    // The range is checked while the value is still a double: 1e39 is finite there but lies beyond
    // the largest float, about 3.4e38, so it is refused before a caller narrows it.
    double number(const char* field) {
        const json& v = require(field);
        if (!v.is_number()) fail(field, "expected a number");
        double d = v.get<double>();
        if (!std::isfinite(d)) fail(field, "expected a finite number");
        // Every number of an event ends up in a float.
        if (std::fabs(d) > std::numeric_limits<float>::max()) fail(field, "too large");
        return d;
    }

    long long integer(const char* field) {
        const json& v = require(field);
        if (!v.is_number_integer()) fail(field, "expected an integer");
        // The parser stores non-negative integers as unsigned, so each form is compared in its own
        // type; a huge unsigned value read as long long could turn negative and pass as small.
        // 3000000000 is refused here, and whatever passes fits an int, which the callers' casts
        // rely on.
        if (v.is_number_unsigned() ? v.get<unsigned long long>() > std::numeric_limits<int>::max()
                                   : v.get<long long>() < std::numeric_limits<int>::min() ||
                                         v.get<long long>() > std::numeric_limits<int>::max())
            fail(field, "too large");
        return v.get<long long>();
    }

    std::optional<Vec2> optionalPosition() {
        // Both are asked for before any test, so both count as known even when one is missing.
        bool x = has("x"), y = has("y");
        if (!x && !y) return std::nullopt;
        if (!x) fail("x", "missing field (x and y go together)");
        if (!y) fail("y", "missing field (x and y go together)");
        return Vec2{static_cast<float>(number("x")), static_cast<float>(number("y"))};
    }

    // The two require calls make sure both fields exist, so the optional is filled when it is
    // dereferenced.
    Vec2 position() {
        require("x");
        require("y");
        return *optionalPosition();
    }

    // Every field present must have been looked at by the event's kind.
    void rejectUnknownFields() const {
        // Works only after the kind's reader has run. For example, "delta" on a mouse "down" event
        // is refused, because readMouse asks for it just for "wheel".
        for (const auto& item : object_.items())
            if (!used_.contains(item.key())) fail(item.key(), "unknown field");
    }

  private:
    const json& object_;
    std::string where_;
    std::set<std::string, std::less<>> used_;
};

// Sets exactly one of frame and time, which sortByDue relies on when it picks a timeline and
// dereferences the value.
void readTiming(EventReader& r, InputScript::Event& e) {
    bool frame = r.has("frame"), time = r.has("time");
    if (frame && time) r.fail("", "give either \"frame\" or \"time\", not both");
    if (!frame && !time) r.fail("", "missing field \"frame\" or \"time\"");
    if (frame) {
        long long f = r.integer("frame");
        if (f < 0) r.fail("frame", "must not be negative (" + std::to_string(f) + ")");
        e.frame = static_cast<int>(f);
    } else {
        double t = r.number("time");
        if (t < 0) r.fail("time", "must not be negative");
        e.time = t;
    }
}

// Picks between two kinds: "down" gives a press or a release by its value, while "tap" gives a
// press and release in one event.
void readKey(EventReader& r, InputScript::Event& e) {
    std::string name = r.string("key");
    auto key = keyFromName(name);
    if (!key) r.fail("key", "unknown key name " + inQuotes(name));
    e.key = *key;
    bool down = r.has("down"), tap = r.has("tap");
    if (down && tap) r.fail("", "give either \"down\" or \"tap\", not both");
    if (!down && !tap) r.fail("", "missing field \"down\" or \"tap\"");
    if (down) {
        e.kind = InputScript::EventKind::Key;
        e.down = r.boolean("down");
    } else {
        // "tap": false would have no meaning of its own, so it is an error rather than an event
        // that does nothing.
        if (!r.boolean("tap")) r.fail("tap", "must be true (use \"down\" for a release)");
        e.kind = InputScript::EventKind::KeyTap;
    }
}

void readTouch(EventReader& r, InputScript::Event& e) {
    e.kind = InputScript::EventKind::Touch;
    std::string action = r.string("touch");
    if (action == "down")
        e.touch = InputScript::TouchAction::Down;
    else if (action == "move")
        e.touch = InputScript::TouchAction::Move;
    else if (action == "up")
        e.touch = InputScript::TouchAction::Up;
    else if (action == "cancel")
        e.touch = InputScript::TouchAction::Cancel;
    else
        r.fail("touch", "unknown touch action " + inQuotes(action) + " (down, move, up or cancel)");
    // This is just the script's label; the id that Input uses is not known until the touch goes
    // down in applyEvent.
    e.finger = r.string("finger");
    if (e.finger.empty()) r.fail("finger", "must not be empty");
    bool needsPosition =
        e.touch == InputScript::TouchAction::Down || e.touch == InputScript::TouchAction::Move;
    // applyEvent dereferences the position of a down without a test, so it is required here. For
    // up and cancel it may be left out, and the finger then ends where it last was.
    e.position = needsPosition ? std::optional<Vec2>(r.position()) : r.optionalPosition();
}

void readMouse(EventReader& r, InputScript::Event& e) {
    std::string action = r.string("mouse");
    if (action == "move") {
        e.kind = InputScript::EventKind::MouseMove;
        e.position = r.position();
    } else if (action == "down" || action == "up") {
        e.kind = InputScript::EventKind::MouseButton;
        e.down = action == "down";
        long long b = r.integer("button");
        // The range is checked before the value is stored, so applyEvent can pass the button on
        // without testing it.
        if (b < 0 || b >= Input::kMouseButtons) r.fail("button", "must be 0, 1 or 2");
        e.button = static_cast<int>(b);
        // Optional: without it the button acts at the cursor's present place.
        e.position = r.optionalPosition();
    } else if (action == "wheel") {
        e.kind = InputScript::EventKind::MouseWheel;
        e.delta = static_cast<float>(r.number("delta"));
    } else {
        r.fail("mouse", "unknown mouse action " + inQuotes(action) + " (move, down, up or wheel)");
    }
}

void readAxis(EventReader& r, InputScript::Event& e) {
    e.kind = InputScript::EventKind::Axis;
    e.axis = r.string("axis");
    if (!Input::isAxis(e.axis)) r.fail("axis", "unknown axis name " + inQuotes(e.axis));
    // require accepts null but not absence, so clearing an override has to be written out as
    // "value": null.
    const json& v = r.require("value");
    if (v.is_null()) return;  // clears the override
    e.value = static_cast<float>(r.number("value"));
}

void readAcceleration(EventReader& r, InputScript::Event& e) {
    e.kind = InputScript::EventKind::Acceleration;
    const json& v = r.require("acceleration");
    if (!v.is_array() || v.size() != 3) r.fail("acceleration", "expected an array of three numbers");
    // Each part is checked as a double before the cast, because converting a double outside
    // float's range is undefined behaviour.
    float c[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (!v[i].is_number()) r.fail("acceleration", "expected an array of three numbers");
        double d = v[i].get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            r.fail("acceleration", "number out of range");
        c[i] = static_cast<float>(d);
    }
    e.acceleration = {c[0], c[1], c[2]};
}

InputScript::Event readEvent(const json& object, std::size_t index) {
    EventReader r(object, index);
    // The reader is built before this test because it supplies the "events[i]" part of the
    // message; its constructor does not look into the object.
    if (!object.is_object()) r.fail("", "expected an object");
    InputScript::Event e;
    readTiming(r, e);
    // Asking through has also marks the comment as known for the final check.
    if (r.has("comment") && !object.at("comment").is_string()) r.fail("comment", "expected a string");

    static constexpr const char* kKinds[] = {"key",  "touch",        "mouse",
                                             "axis", "acceleration", "mouseAsFinger"};
    const char* kind = nullptr;
    // The search goes on after a hit, so that a second kind is reported instead of being dropped
    // in favour of the first.
    for (const char* k : kKinds) {
        if (!object.contains(k)) continue;
        if (kind)
            r.fail("", "both " + inQuotes(kind) + " and " + inQuotes(k) + " given; an event has one kind");
        kind = k;
    }
    if (!kind)
        r.fail("",
               "missing the event kind (one of \"key\", \"touch\", \"mouse\", \"axis\", \"acceleration\", "
               "\"mouseAsFinger\")");
    // As a string_view, == compares the characters; on the plain pointers it would compare
    // addresses.
    std::string_view k = kind;
    if (k == "key")
        readKey(r, e);
    else if (k == "touch")
        readTouch(r, e);
    else if (k == "mouse")
        readMouse(r, e);
    else if (k == "axis")
        readAxis(r, e);
    else if (k == "acceleration")
        readAcceleration(r, e);
    else {
        e.kind = InputScript::EventKind::MouseAsFinger;
        e.enabled = r.boolean("mouseAsFinger");
    }
    // Comes last, once the timing, the comment and the kind's fields have all been asked for.
    r.rejectUnknownFields();
    return e;
}

// The result keeps the array's order, so an index into it equals the number shown in messages and
// serves as file order when events are applied.
std::vector<InputScript::Event> readScript(std::string_view text) {
    json root;
    if (auto err = parseJsonText(text, root)) throw ScriptError{*err};
    if (!root.is_object()) throw ScriptError{"expected a JSON object at the top level"};
    for (const auto& item : root.items())
        if (item.key() != "version" && item.key() != "events" && item.key() != "comment")
            throw ScriptError{item.key() + ": unknown field"};
    if (!root.contains("version")) throw ScriptError{"version: missing field"};
    const json& version = root.at("version");
    if (!version.is_number_integer()) throw ScriptError{"version: expected an integer"};
    // A version too large for long long is not a concern for the message, which prints the number
    // as parsed.
    if (version.get<long long>() != kVersion)
        throw ScriptError{"version: unsupported version " + version.dump() + " (expected 1)"};
    if (!root.contains("events")) throw ScriptError{"events: missing field"};
    const json& events = root.at("events");
    if (!events.is_array()) throw ScriptError{"events: expected an array"};

    std::vector<InputScript::Event> out;
    out.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) out.push_back(readEvent(events[i], i));
    return out;
}

}  // namespace

InputScriptResult InputScript::parse(std::string_view text, std::string_view source) {
    InputScriptResult result;
    try {
        InputScript script;
        script.events_ = readScript(text);
        // Must run before the script is handed out, since apply walks the sorted lists and not
        // events_ itself. They hold indexes rather than pointers, so they stay valid when the
        // script is moved or copied.
        script.sortByDue();
        result.script = std::move(script);
    } catch (const ScriptError& e) {
        result.error = source.empty() ? e.text : std::string(source) + ": " + e.text;
    } catch (const std::exception& e) {
        // The JSON library's type errors; readers check types first, so this is a last net.
        result.error = (source.empty() ? std::string() : std::string(source) + ": ") + e.what();
    }
    return result;
}

// The path doubles as the source name, so errors in the content start with it.
InputScriptResult InputScript::loadFile(const std::string& path) {
    std::string text;
    if (auto err = readTextFile(path, text)) {
        InputScriptResult result;
        result.error = *err;
        return result;
    }
    return parse(text, path);
}

// Rebuilds both timelines and starts them from the beginning. Events due at frame 5, time 0.2 and
// frame 2, in that order, give byFrame_ = {2, 0} and byTime_ = {1}.
void InputScript::sortByDue() {
    byFrame_.clear();
    byTime_.clear();
    for (std::size_t i = 0; i < events_.size(); ++i) (events_[i].frame ? byFrame_ : byTime_).push_back(i);
    // The sort has to be stable: events of the same frame keep file order, so a press written
    // before its release stays before it.
    std::stable_sort(byFrame_.begin(), byFrame_.end(),
                     [&](std::size_t a, std::size_t b) { return *events_[a].frame < *events_[b].frame; });
    std::stable_sort(byTime_.begin(), byTime_.end(),
                     [&](std::size_t a, std::size_t b) { return *events_[a].time < *events_[b].time; });
    frameCursor_ = timeCursor_ = 0;
}

// Catches up over gaps: a call with frame 0 followed by one with frame 3 applies the events of
// frames 1, 2 and 3 together. The cursors do not move back, so an earlier frame or time applies
// nothing again.
void InputScript::apply(Input& input, int frame, double time) {
    due_.clear();
    while (frameCursor_ < byFrame_.size() && *events_[byFrame_[frameCursor_]].frame <= frame)
        due_.push_back(byFrame_[frameCursor_++]);
    while (timeCursor_ < byTime_.size() && *events_[byTime_[timeCursor_]].time <= time + kTimeSlack)
        due_.push_back(byTime_[timeCursor_++]);
    // Due events go in file order, whichever timeline they came from.
    std::sort(due_.begin(), due_.end());
    for (std::size_t i : due_) applyEvent(input, i);
}

// Counts events taken off the timelines, including those that applyEvent skipped with a warning.
bool InputScript::finished() const {
    return frameCursor_ == byFrame_.size() && timeCursor_ == byTime_.size();
}

// The sorted lists stay as they are, so replay needs no new sort. Fingers are forgotten here
// without being lifted on the Input they were put down on.
void InputScript::rewind() {
    frameCursor_ = timeCursor_ = 0;
    fingers_.clear();
}

// Carries out one event. Touch state depends on earlier events, so a mismatch there logs a warning
// and skips the event, and the script goes on.
void InputScript::applyEvent(Input& input, std::size_t index) {
    const Event& e = events_[index];
    auto warn = [&](std::string_view what) {
        logWarning("Input script: events[" + std::to_string(index) + "]: " + std::string(what));
    };
    switch (e.kind) {
        case EventKind::Key:
            if (e.down)
                input.keyDown(e.key);
            else
                input.keyUp(e.key);
            break;
        case EventKind::KeyTap:
            // Press and release go to the input in the same call, in this order.
            input.keyDown(e.key);
            input.keyUp(e.key);
            break;
        case EventKind::Touch: {
            auto it = fingers_.find(e.finger);
            if (e.touch == TouchAction::Down) {
                if (it != fingers_.end()) return warn("finger " + inQuotes(e.finger) + " is already down");
                // Keeps the id that Input returns, so later events with this name reach the same
                // touch.
                fingers_[e.finger] = input.fingerDown(*e.position);
                break;
            }
            if (it == fingers_.end()) return warn("finger " + inQuotes(e.finger) + " is not down");
            // The move comes before the release, so an "up" with a position lifts the finger there
            // and not at its previous place.
            if (e.position) input.fingerMove(it->second, *e.position);
            if (e.touch == TouchAction::Up) input.fingerUp(it->second);
            if (e.touch == TouchAction::Cancel) input.fingerCancel(it->second);
            // Erased last, because the calls above still read the id through the iterator. After
            // that the name is free for a new "down".
            if (e.touch != TouchAction::Move) fingers_.erase(it);
            break;
        }
        case EventKind::MouseMove:
            input.mouseMove(*e.position);
            break;
        case EventKind::MouseButton:
            // The cursor moves first, so the button event happens at the given position.
            if (e.position) input.mouseMove(*e.position);
            input.mouseButton(e.button, e.down);
            break;
        case EventKind::MouseWheel:
            input.wheel(e.delta);
            break;
        case EventKind::Axis:
            // Zero is a real override value here; an empty optional, from null in the script, is
            // what clears it.
            if (e.value)
                input.setAxisOverride(e.axis, *e.value);
            else
                input.clearAxisOverride(e.axis);
            break;
        case EventKind::Acceleration:
            input.setAcceleration(e.acceleration);
            break;
        case EventKind::MouseAsFinger:
            input.setMouseAsFinger(e.enabled);
            break;
    }
}

}  // namespace pf

// The bindings table: its file format and errors, the user's file over the shipped one, and the bound
// actions an Input reports (held, down, up; mouse bindings; a press claimed by a touch control).
#include "platform/input/input_bindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/log.h"
#include "platform/input/input.h"
#include "tests/support/temp_dir.h"

namespace pf {
namespace {

// Tests the path from a bindings file to the actions a game reads. Text is parsed into a table or
// an error naming the field, a user's file may replace the bindings of actions the defaults
// already have, and an Input given the table turns key and mouse events into held, down and up.
// The table below is shared by the parsing, loading and Input tests. Events take effect at the
// next beginFrame, so the Input tests send events first and then read one frame.
constexpr const char* kTable = R"({
  "version": 1,
  "comment": "two actions",
  "actions": {"run": ["left shift", "right shift"], "fire": ["mouse left", "left ctrl"], "idle": []}
})";

// A failed parse is reported and gives an empty table, so the caller can go on. EXPECT is used
// because the fatal ASSERT macros cannot be used in a function that returns a value.
InputBindings table(const char* text = kTable) {
    InputBindingsResult r = InputBindings::parse(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.bindings : InputBindings{};
}

void write(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // loader opens the file. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(InputBindings, ParsesActionsInFileOrderWithKeysAndMouseButtons) {
    InputBindings t = table();
    ASSERT_EQ(t.actions().size(), 3u);
    EXPECT_EQ(t.actions()[0].name, "run");
    EXPECT_EQ(t.actions()[1].name, "fire");
    const InputAction* fire = t.find("fire");
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->bindings.size(), 2u);
    EXPECT_EQ(fire->bindings[0].mouseButton, 0);
    EXPECT_EQ(fire->bindings[1].key, Key::LeftCtrl);
    EXPECT_TRUE(t.find("idle")->bindings.empty());
    EXPECT_EQ(t.find("jump"), nullptr);
    // Name to binding and back must give the same text, so a name written from a binding can be
    // read again.
    for (const char* name : {"w", "left shift", "page up", "mouse left", "mouse right", "mouse middle"})
        EXPECT_EQ(bindingName(*bindingFromName(name)), name);
    EXPECT_FALSE(bindingFromName("mouse 4"));
    // Names are case-sensitive: "w" is accepted above, "W" is not.
    EXPECT_FALSE(bindingFromName("W"));
}

TEST(InputBindings, BadFilesNameTheFieldThatIsWrong) {
    struct Case {
        std::string text, error;
    };
    // The limits are tested one step past the edge: nine bindings where 8 are allowed, a name of
    // 65 bytes against 64, and a file one byte over the maximum. Array errors give the index of
    // the bad entry, so run[1] is the second one.
    const Case cases[] = {
        {"{", "invalid JSON: "},
        {"[]", "expected a JSON object at the top level"},
        {R"({"actions": {}})", "version: missing field"},
        {R"({"version": 2, "actions": {}})", "version: unsupported version 2 (expected 1)"},
        {R"({"version": "1", "actions": {}})", "version: expected an integer"},
        {R"({"version": 1})", "actions: missing field"},
        {R"({"version": 1, "actions": []})", "actions: expected an object of action name to bindings"},
        {R"({"version": 1, "actions": {}, "bindings": 3})", "bindings: unknown field"},
        {R"({"version": 1, "actions": {}, "comment": 3})", "comment: expected a string"},
        {R"({"version": 1, "actions": {"run": "left shift"}})",
         "actions.run: expected an array of key or mouse button names"},
        {R"({"version": 1, "actions": {"run": ["left shift", "shfit"]}})",
         "actions.run[1]: unknown key or mouse button \"shfit\""},
        {R"({"version": 1, "actions": {"run": [7]}})", "actions.run[0]: expected a key or mouse button name"},
        {R"({"version": 1, "actions": {"": ["w"]}})", "actions: an action name must not be empty"},
        {R"({"version": 1, "actions": {"run": ["a","b","c","d","e","f","g","h","i"]}})",
         "actions.run: more than 8 bindings"},
        {"{\"version\": 1, \"actions\": {\"" + std::string(65, 'x') + "\": []}}",
         "name longer than 64 bytes"},
        {std::string(InputBindings::kMaxFileBytes + 1, ' '), "larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        InputBindingsResult r = InputBindings::parse(c.text, "keys.json");
        EXPECT_FALSE(r.ok()) << c.text;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the source name passed to parse.
        EXPECT_EQ(r.error.rfind("keys.json: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << "got: " << r.error << "\nwanted: " << c.error;
    }
}

TEST(InputBindings, TheUsersFileRebindsNamedActionsOnly) {
    test::TempDir dir;
    const std::string defaults = dir.file("defaults.json"), user = dir.file("bindings.json");
    write(defaults, kTable);

    {
        LogCapture log;
        InputBindings t = InputBindings::loadWithUserFile(defaults, user);
        EXPECT_EQ(t.actions().size(), 3u) << "no user file: the defaults";
        EXPECT_TRUE(log.lines().empty());
    }
    write(user, R"({"version": 1, "actions": {"run": ["r"], "idle": ["mouse middle"]}})");
    {
        LogCapture log;
        InputBindings t = InputBindings::loadWithUserFile(defaults, user);
        // The user's list replaces the default one and is not added to it: two shift keys become
        // the single R.
        ASSERT_EQ(t.find("run")->bindings.size(), 1u);
        EXPECT_EQ(t.find("run")->bindings[0].key, Key::R);
        EXPECT_EQ(t.find("idle")->bindings[0].mouseButton, 2);
        EXPECT_EQ(t.find("fire")->bindings.size(), 2u) << "not named: kept";
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(InputBindings, ABadUserFileGivesOneLineAndTheDefaults) {
    test::TempDir dir;
    const std::string defaults = dir.file("defaults.json"), user = dir.file("bindings.json");
    write(defaults, kTable);
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {R"({"version": 1, "actions": {"run": ["shfit"]}})", "actions.run[0]: unknown key or mouse button"},
        {R"({"version": 1, "actions": {"sprint": ["r"]}})", "actions.sprint: unknown action \"sprint\""},
        {"not json", "invalid JSON"},
    };
    for (const Case& c : cases) {
        write(user, c.text);
        // A fresh capture for each case, so the count of one line belongs to this load alone.
        LogCapture log;
        InputBindings t = InputBindings::loadWithUserFile(defaults, user);
        ASSERT_EQ(log.lines().size(), 1u) << c.text;
        const std::string& line = log.lines()[0].text;
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
        EXPECT_NE(line.find(user + ": "), std::string::npos) << line;
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
        EXPECT_NE(line.find("using the default bindings"), std::string::npos) << line;
        ASSERT_NE(t.find("run"), nullptr);
        // One bad entry rejects the user's file as a whole; run keeps its default left shift even
        // where the fault was in another action.
        EXPECT_EQ(t.find("run")->bindings[0].key, Key::LeftShift) << "the defaults, untouched";
    }
}

TEST(InputBindings, AMissingDefaultsFileLeavesTheTableEmpty) {
    LogCapture log;
    InputBindings t = InputBindings::loadWithUserFile("/nonexistent/bindings.json", "");
    EXPECT_TRUE(t.empty());
    // Missing defaults are an error, while a bad user file above is only a warning, since that one
    // still leaves a usable table.
    EXPECT_TRUE(log.contains(LogLevel::Error, "/nonexistent/bindings.json: cannot open file"));
}

class InputActions : public ::testing::Test {
  protected:
    InputActions() {
        // The unknown-action message is logged once and then remembered, so without this reset an
        // earlier test could have used it up.
        resetLogOnce();
        input.setBindings(table());
    }
    // One frame: held, down, up of an action as "hdu" flags.
    std::string frame(const char* action) {
        // Reads come after beginFrame, which takes in the events sent since the last one. "hd-" is
        // a fresh press, "h--" held on, "--u" the frame of release.
        input.beginFrame(1.f / 60);
        std::string s;
        s += input.getAction(action) ? 'h' : '-';
        s += input.getActionDown(action) ? 'd' : '-';
        s += input.getActionUp(action) ? 'u' : '-';
        return s;
    }
    Input input;
};

TEST_F(InputActions, HeldWhileAnyBindingIsHeldWithOneDownAndOneUp) {
    input.keyDown(Key::LeftShift);
    EXPECT_EQ(frame("run"), "hd-");
    input.keyDown(Key::RightShift);
    EXPECT_EQ(frame("run"), "h--") << "the second binding gives no second press";
    // The right shift still holds the action, so letting go of the left one gives no up.
    input.keyUp(Key::LeftShift);
    EXPECT_EQ(frame("run"), "h--");
    input.keyUp(Key::RightShift);
    EXPECT_EQ(frame("run"), "--u");
    EXPECT_EQ(frame("run"), "---");
    input.keyDown(Key::LeftShift);
    // Down and up reach the same frame. The press is not lost: it reads as held for that frame,
    // and the up follows in the next.
    input.keyUp(Key::LeftShift);
    EXPECT_EQ(frame("run"), "hd-") << "a tap inside one frame is held for one frame";
    EXPECT_EQ(frame("run"), "--u");
}

TEST_F(InputActions, MouseBindingsAndAClaimedPress) {
    input.setMouseAsFinger(true);
    input.mouseMove({100, 100});
    input.mouseButton(0, true);
    EXPECT_EQ(frame("fire"), "hd-");
    EXPECT_EQ(input.touchCount(), 1) << "the left button is still a finger";
    input.mouseButton(0, false);
    EXPECT_EQ(frame("fire"), "--u");

    input.mouseButton(0, true);
    EXPECT_EQ(frame("fire"), "hd-");
    // No frame is begun between the claim and the reads below. The claim hides the button from
    // actions, but the touch made from it remains.
    input.claimMouseButton(0);
    EXPECT_TRUE(input.mouseButtonClaimed(0));
    EXPECT_FALSE(input.getAction("fire")) << "the claim reads at once";
    EXPECT_FALSE(input.getActionDown("fire"));
    EXPECT_EQ(input.touchCount(), 1) << "and the finger stays";
    EXPECT_EQ(frame("fire"), "---");
    // The action read as not held while the button was claimed, so the key gives a real down
    // although the mouse button is still physically pressed.
    input.keyDown(Key::LeftCtrl);
    EXPECT_EQ(frame("fire"), "hd-") << "a key binding of the same action still holds it";
    input.keyUp(Key::LeftCtrl);
    EXPECT_EQ(frame("fire"), "--u");
    input.mouseButton(0, false);
    EXPECT_EQ(frame("fire"), "---") << "a claimed press ends without an up";
    EXPECT_FALSE(input.mouseButtonClaimed(0));
    // Releasing the button ended the claim, so a new press counts as usual.
    input.mouseButton(0, true);
    EXPECT_EQ(frame("fire"), "hd-") << "the claim ended with the release";

    input.claimMouseButton(1);
    EXPECT_FALSE(input.mouseButtonClaimed(1)) << "a button not held cannot be claimed";
}

TEST_F(InputActions, UnknownNamesLogOnceAndNoTableReadsFalseSilently) {
    {
        LogCapture log;
        input.beginFrame(1.f / 60);
        EXPECT_FALSE(input.getAction("sprint"));
        EXPECT_FALSE(input.getActionDown("sprint"));
        // Two different queries for the same unknown name give one line between them.
        EXPECT_EQ(log.count("Unknown input action \"sprint\""), 1);
        EXPECT_TRUE(input.hasAction("run"));
        EXPECT_FALSE(input.hasAction("sprint"));
    }
    // An Input that was never given a table has no names to check against, so it answers false
    // without logging.
    Input bare;
    LogCapture log;
    bare.keyDown(Key::LeftShift);
    bare.beginFrame(1.f / 60);
    EXPECT_FALSE(bare.getAction("run"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(InputActions, ATableGivenWhileAKeyIsHeldShowsItHeldWithoutAPress) {
    Input in;
    in.keyDown(Key::LeftShift);
    in.beginFrame(1.f / 60);
    // The table arrives after the frame has begun with the key already held. The action takes over
    // the held state, and neither this frame nor the next may report a down, since no press
    // happened under this table.
    in.setBindings(table());
    EXPECT_TRUE(in.getAction("run"));
    EXPECT_FALSE(in.getActionDown("run"));
    in.beginFrame(1.f / 60);
    EXPECT_TRUE(in.getAction("run"));
    EXPECT_FALSE(in.getActionDown("run"));
}

}  // namespace
}  // namespace pf

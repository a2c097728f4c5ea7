// The controller's JSON form: a good file, every kind of bad one (file and field named), and the asset loader
// that a build list and a scene use.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/anim/animation_system.h"
#include "platform/anim/animator.h"
#include "platform/base/log.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/temp_dir.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// Fixes the directory name prefix, so a test just declares a TempDir. The inherited write() hands
// back the path of the file it wrote, and the tests pass that path straight to the loaders.
class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("anim_test") {}
};

// The example of docs/animator-format.md.
const char* kGood = R"({
  "format": "citygame-animator",
  "version": 1,
  "parameters": [
    {"name": "speed", "type": "float", "default": 0},
    {"name": "doing", "type": "int"},
    {"name": "grounded", "type": "bool", "default": true},
    {"name": "jump", "type": "trigger"}
  ],
  "layers": [
    {
      "name": "Base",
      "defaultState": "idle",
      "states": [
        {"name": "idle", "length": 2, "loop": true, "clip": "idle"},
        {"name": "walk", "length": 1, "loop": true, "speed": 1.5, "clip": "walk"},
        {"name": "jump", "length": 0.8}
      ],
      "transitions": [
        {"from": "*", "to": "jump", "conditions": [{"parameter": "jump", "op": "if"}]},
        {"from": "idle", "to": "walk", "conditions": [{"parameter": "speed", "op": "greater", "value": 0.1}],
         "duration": 0.25},
        {"from": "walk", "to": "idle", "conditions": [{"parameter": "speed", "op": "less", "value": 0.1}]},
        {"from": "jump", "to": "idle", "exitTime": 1,
         "conditions": [{"parameter": "grounded", "op": "if"}]}
      ]
    },
    {
      "name": "Arms", "weight": 0.5,
      "states": [{"name": "none", "length": 1, "loop": true}, {"name": "throw", "length": 1.2, "clip": "throw"}],
      "transitions": [{"from": "none", "to": "throw", "conditions": [{"parameter": "doing", "op": "equals", "value": 7}]}]
    }
  ],
  "clips": [
    {"name": "idle", "bones": [{"bone": "Spine", "rotation": [[0, 0, 0, 0], [0.5, 3, 0, 0], [1, 0, 0, 0]]}]},
    {"name": "walk", "bones": [
      {"bone": "Hips", "position": [[0, 0, 0.95, 0], [0.25, 0, 0.98, 0], [0.5, 0, 0.95, 0], [0.75, 0, 0.98, 0], [1, 0, 0.95, 0]]},
      {"bone": "Thigh_L", "rotation": [[0, -25, 0, 0], [0.5, 25, 0, 0], [1, -25, 0, 0]]},
      {"bone": "Thigh_R", "rotation": [[0, 25, 0, 0], [0.5, -25, 0, 0], [1, 25, 0, 0]]}
    ]},
    {"name": "throw", "bones": [{"bone": "Arm_R", "rotation": [[0, 0, 0, 0], [0.4, -160, 0, 0], [0.8, -60, 0, 0], [1, 0, 0, 0]]}]}
  ]
})";

// Names in the JSON must come out as indices in the built controller: states, transition sources
// and clips are all looked up once here, so the expected numbers follow from the list order in
// kGood. Adding or moving an entry there changes them.
TEST(AnimatorControllerFile, TheDocumentedExampleLoads) {
    std::string error;
    // The text comes from memory. The second argument is a label for error messages, which is why
    // a failing parse can name a file without one being opened.
    auto c = parseAnimatorController(Json::parse(kGood), "man.json", error);
    ASSERT_TRUE(c) << error;
    ASSERT_EQ(c->parameters().size(), 4u);
    EXPECT_EQ(c->parameters()[2].type, AnimParamType::Bool);
    // Defaults are stored as numbers whatever the parameter's type, so JSON true arrives as 1.
    EXPECT_EQ(c->parameters()[2].defaultValue, 1);
    ASSERT_EQ(c->layers().size(), 2u);
    const auto& base = c->layers()[0];
    EXPECT_EQ(base.defaultState, 0);
    EXPECT_EQ(base.states[1].speed, 1.5f);
    EXPECT_EQ(base.states[1].rate, 1.5f);
    // The jump state leaves "loop" out, which reads as not looping.
    EXPECT_FALSE(base.states[2].loop);
    ASSERT_EQ(base.transitions.size(), 4u);
    // The source "*" is stored as -1, a value that can't collide with a state index.
    EXPECT_EQ(base.transitions[0].from, -1);
    EXPECT_EQ(base.transitions[1].duration, 0.25f);
    EXPECT_EQ(base.transitions[3].exitTime, 1.f);
    // A left-out exit time is negative, because 0 is a real exit time: it already holds at entry.
    EXPECT_LT(base.transitions[1].exitTime, 0.f);
    // Candidates keep the list order: the any-state transition comes first for every state.
    EXPECT_EQ(base.candidates[0], (std::vector<uint16_t>{0, 1}));
    // State 2 is jump. It lists transition 0 although that one leads to jump itself, so the rule
    // against re-entering the target isn't applied in this list; transition 3 is the one that
    // leaves jump.
    EXPECT_EQ(base.candidates[2], (std::vector<uint16_t>{0, 3}));
    EXPECT_EQ(c->layers()[1].weight, 0.5f);
    EXPECT_EQ(c->stateIndex(1, "throw"), 1);
    // State lookup is per layer: "throw" exists in Arms, so asking the first layer for it gives
    // -1.
    EXPECT_EQ(c->stateIndex(0, "throw"), -1);
    EXPECT_EQ(c->layerIndex("Arms"), 1);
    ASSERT_EQ(c->clips().size(), 3u);
    // The state holds a position in clips(), not a name, so both sides must agree on the same
    // index.
    EXPECT_EQ(c->layers()[0].states[1].clip, c->clipIndex("walk"));
    EXPECT_EQ(c->layers()[0].states[2].clip, -1) << "a state without a clip";
    // Bones are collected across all clips in the order they are first named: Spine from idle,
    // then Hips and the thighs from walk, then Arm_R from throw. The next two lists run parallel
    // to this one.
    EXPECT_EQ(c->bones(), (std::vector<std::string>{"Spine", "Hips", "Thigh_L", "Thigh_R", "Arm_R"}));
    // One flag per bone, set where some clip has position keys. Hips at index 1 is the single bone
    // with them.
    EXPECT_EQ(c->bonesMoved(), (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    // The same for rotation keys: Hips has none, the other four do.
    EXPECT_EQ(c->bonesTurned(), (std::vector<uint8_t>{1, 0, 1, 1, 1}));
}

// Keeps the documentation and kGood from drifting apart. A change to one without the other fails
// here, so edit both together.
TEST(AnimatorControllerFile, TheFormatDocumentShowsTheSameExample) {
    // The path climbs two directories from the fixtures directory, so moving either the fixtures
    // or the docs breaks it.
    std::ifstream in(std::string(CITY_FIXTURES) + "/../../docs/animator-format.md");
    ASSERT_TRUE(in) << "docs/animator-format.md not found";
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for a json block whose first character is a brace, so an earlier block that starts
    // with something else is passed over.
    size_t start = doc.find("```json\n{");
    ASSERT_NE(start, std::string::npos);
    // Skips the fence, the word json and the line break, 3 + 4 + 1 = 8 characters, and leaves the
    // opening brace in place.
    start += 8;
    // The search begins after the opening fence; from the top of the document it could find that
    // fence again instead of the closing one.
    size_t end = doc.find("```", start);
    ASSERT_NE(end, std::string::npos);
    // Both sides are compared as parsed values, so indentation and line breaks may differ between
    // the document and kGood.
    EXPECT_EQ(Json::parse(doc.substr(start, end - start)), Json::parse(kGood));
}

// Replaces the first occurrence of `from` in the good example.
std::string edited(const std::string& from, const std::string& to) {
    // Works on a fresh copy, so edits never add up from case to case.
    std::string s = kGood;
    size_t at = s.find(from);
    // A pattern that no longer matches kGood fails the test here, instead of letting an unchanged
    // good file pass for a bad one. It is EXPECT because ASSERT can't be used in a function that
    // returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    // Replacing at npos would throw std::out_of_range, so a missed pattern returns the text
    // unchanged.
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Most cases take the good example and spoil one spot, so the reported field can be blamed on that
// edit. The indices in the messages count from 0: the second transition of the first layer is
// layers[0].transitions[1].
TEST(AnimatorControllerFile, BadFilesNameTheFileAndTheField) {
    struct Case {
        std::string text;
        std::string error;  // after "bad.json: "
    };
    // Since edited() changes the first match, a short pattern such as "loop": true hits the idle
    // state. Several small documents also have an empty layers list, which is an error of its own:
    // version 2 with no layers must report the version, so these cases also pin the order of the
    // checks.
    const std::vector<Case> cases = {
        {"[]", "expected an object, got an array"},
        {R"({"layers": [], "extra": 1})", "extra: unknown field"},
        {R"({"format": "citygame-scene", "layers": []})", "format: expected \"citygame-animator\""},
        {R"({"version": 2, "layers": []})", "version: 2 is not supported"},
        {R"({"version": "1", "layers": []})", "version: expected an integer, got a string"},
        {R"({"parameters": []})", "layers: missing"},
        {R"({"layers": []})", "layers: needs at least one layer"},
        {R"({"layers": {}})", "layers: expected an array, got an object"},
        {edited(R"("type": "int")", R"("type": "integer")"), "parameters[1].type: unknown type 'integer'"},
        {edited(R"("type": "int")", R"("type": 3)"), "parameters[1].type: expected a string, got an integer"},
        {edited(R"({"name": "doing", "type": "int"})", R"({"type": "int"})"), "parameters[1].name: missing"},
        {edited(R"({"name": "doing", "type": "int"})", R"({"name": "speed", "type": "int"})"),
         "parameters[1].name: duplicate parameter 'speed'"},
        {edited(R"("type": "int")", R"("type": "int", "default": 1.5)"),
         "parameters[1].default: expected an integer, got a number"},
        {edited(R"("default": true)", R"("default": 1)"),
         "parameters[2].default: expected a bool, got an integer"},
        {edited(R"("type": "trigger")", R"("type": "trigger", "default": false)"),
         "parameters[3].default: a trigger has no default"},
        {edited(R"("name": "Base",)", ""), "layers[0].name: missing"},
        {edited(R"("name": "Base",)", R"("name": "Base", "weight": 0.5,)"),
         "layers[0].weight: the first layer's weight is always 1"},
        {edited(R"("weight": 0.5)", R"("weight": 2)"), "layers[1].weight: must be in 0..1"},
        {edited(R"("name": "Arms")", R"("name": "Base")"), "layers[1].name: duplicate layer 'Base'"},
        {edited(R"("defaultState": "idle")", R"("defaultState": "Idle")"),
         "layers[0].defaultState: unknown state 'Idle'"},
        {edited(
             R"("states": [{"name": "none", "length": 1, "loop": true}, {"name": "throw", "length": 1.2, "clip": "throw"}])",
             R"("states": [])"),
         "layers[1].states: needs at least one state"},
        {edited(R"({"name": "idle", "length": 2, "loop": true, )", R"({"name": "idle", "loop": true, )"),
         "layers[0].states[0].length: missing"},
        {edited(R"("length": 2)", R"("length": 0)"), "layers[0].states[0].length: must be a positive number"},
        {edited(R"("speed": 1.5)", R"("speed": -1)"), "layers[0].states[1].speed: must be a number >= 0"},
        {edited(R"("loop": true, )", R"("loop": "yes", )"),
         "layers[0].states[0].loop: expected a bool, got a string"},
        {edited(R"("length": 2, "loop": true, )", R"("length": 2, "loop": true, "lenght": 2, )"),
         "layers[0].states[0].lenght: unknown field"},
        {edited(R"({"name": "jump", "length": 0.8})", R"({"name": "walk", "length": 0.8})"),
         "layers[0].states[2].name: duplicate state 'walk'"},
        {edited(R"({"name": "jump", "length": 0.8})", R"({"name": "*", "length": 0.8})"),
         "layers[0].states[2].name: '*' is reserved"},
        {edited(R"("from": "idle")", R"("from": "Idle")"),
         "layers[0].transitions[1].from: unknown state 'Idle'"},
        {edited(R"("to": "walk")", R"("to": "run")"), "layers[0].transitions[1].to: unknown state 'run'"},
        {edited(R"("from": "*", "to": "jump")", R"("to": "jump")"), "layers[0].transitions[0].from: missing"},
        {edited(R"("duration": 0.25)", R"("duration": -0.25)"),
         "layers[0].transitions[1].duration: must be a number >= 0"},
        {edited(R"("exitTime": 1)", R"("exitTime": -1)"),
         "layers[0].transitions[3].exitTime: must be a number >= 0"},
        {edited(R"("exitTime": 1)", R"("exitTime": "end")"),
         "layers[0].transitions[3].exitTime: expected a number, got a string"},
        {edited(
             R"({"from": "walk", "to": "idle", "conditions": [{"parameter": "speed", "op": "less", "value": 0.1}]})",
             R"({"from": "walk", "to": "idle"})"),
         "layers[0].transitions[2]: needs a condition or an exit time"},
        {edited(R"("to": "walk", "conditions")",
                R"("to": "walk", "canTransitionToSelf": true, "conditions")"),
         "layers[0].transitions[1].canTransitionToSelf: only transitions from any state take it"},
        {edited(R"("parameter": "jump", "op": "if")", R"("parameter": "jumps", "op": "if")"),
         "layers[0].transitions[0].conditions[0].parameter: unknown parameter 'jumps'"},
        {edited(R"("op": "greater")", R"("op": "more")"),
         "layers[0].transitions[1].conditions[0].op: unknown op 'more'"},
        {edited(R"("op": "greater", "value": 0.1)", R"("op": "greater")"),
         "layers[0].transitions[1].conditions[0].value: missing"},
        {edited(R"("parameter": "jump", "op": "if")", R"("parameter": "jump", "op": "if", "value": 1)"),
         "layers[0].transitions[0].conditions[0].value: if takes no value"},
        {edited(R"("parameter": "speed", "op": "greater")", R"("parameter": "grounded", "op": "greater")"),
         "layers[0].transitions[1].conditions[0].op: greater needs a float or int parameter, 'grounded' is "
         "bool"},
        {edited(R"("parameter": "speed", "op": "greater")", R"("parameter": "speed", "op": "equals")"),
         "layers[0].transitions[1].conditions[0].op: equals needs an int parameter, 'speed' is float"},
        {edited(R"("value": 7)", R"("value": 7.5)"),
         "layers[1].transitions[0].conditions[0].value: must be an integer"},
        {edited(R"("parameter": "jump", "op": "if")", R"("parameter": "speed", "op": "if")"),
         "layers[0].transitions[0].conditions[0].op: if needs a bool or trigger parameter, 'speed' is float"},
        {edited(R"("parameter": "jump", "op": "if")", R"("parameter": "jump", "op": "ifNot")"),
         "layers[0].transitions[0].conditions[0].op: ifNot needs a bool parameter, 'jump' is trigger"},
        {edited(R"("conditions": [{"parameter": "jump", "op": "if"}])", R"("conditions": {})"),
         "layers[0].transitions[0].conditions: expected an array, got an object"},
        {edited(R"("clip": "idle")", R"("clip": "idel")"), "layers[0].states[0].clip: unknown clip 'idel'"},
        {edited(R"("clip": "idle")", R"("clip": 1)"),
         "layers[0].states[0].clip: expected a string, got an integer"},
        {edited(R"({"name": "walk", "bones")", R"({"name": "idle", "bones")"),
         "clips[1].name: duplicate clip 'idle'"},
        {edited(R"({"name": "throw", "bones")", R"({"name": "", "bones")"),
         "clips[2].name: must not be empty"},
        {edited(R"({"name": "throw", "bones")", R"({"name": "throw", "speed": 2, "bones")"),
         "clips[2].speed: unknown field"},
        {R"({"clips": 3, "layers": []})", "clips: expected an array, got an integer"},
        {edited(R"([0.5, 3, 0, 0])", R"([0.5, 3, 0])"),
         "clips[0].bones[0].rotation[1]: expected [time, x, y, z], got 3 values"},
        {edited(R"([0.5, 3, 0, 0])", R"({"t": 0.5})"),
         "clips[0].bones[0].rotation[1]: expected [time, x, y, z], got an object"},
        {edited(R"([0.5, 3, 0, 0])", R"([0.5, "3", 0, 0])"),
         "clips[0].bones[0].rotation[1][1]: expected a number, got a string"},
        {edited(R"([0.5, 3, 0, 0])", R"([0, 3, 0, 0])"),
         "clips[0].bones[0].rotation[1]: times must increase"},
        {edited(R"([1, 0, 0, 0]]}]},)", R"([1.5, 0, 0, 0]]}]},)"),
         "clips[0].bones[0].rotation[2]: time must be in 0..1"},
        {edited(R"([0.5, 3, 0, 0])", R"([0.5, 1e300, 0, 0])"),
         "clips[0].bones[0].rotation[1]: values must be finite numbers"},
        {edited(R"("rotation": [[0, 0, 0, 0], [0.5, 3, 0, 0], [1, 0, 0, 0]])", R"("rotation": [])"),
         "clips[0].bones[0].rotation: needs at least one key"},
        {edited(R"("rotation": [[0, 0, 0, 0], [0.5, 3, 0, 0], [1, 0, 0, 0]])", R"("scale": [])"),
         "clips[0].bones[0].scale: unknown field"},
        {edited(R"({"bone": "Spine", "rotation": [[0, 0, 0, 0], [0.5, 3, 0, 0], [1, 0, 0, 0]]})",
                R"({"bone": "Spine"})"),
         "clips[0].bones[0]: needs rotation or position keys"},
        {edited(R"({"bone": "Thigh_R")", R"({"bone": "Thigh_L")"),
         "clips[1].bones[2].bone: bone 'Thigh_L' has a curve already in this clip"},
        {edited(R"({"bone": "Spine", )", R"({"bone": "", )"), "clips[0].bones[0].bone: must not be empty"},
        {R"({"clips": [{"name": "a", "bones": 3}], "layers": []})",
         "clips[0].bones: expected an array, got an integer"},
    };
    for (const Case& c : cases) {
        // Prints the whole document of a failing case, which is the quickest way to tell the cases
        // apart.
        SCOPED_TRACE(c.text);
        std::string error;
        // Every text here has to be well-formed JSON, because the faults are meant for the
        // controller's parser. Broken JSON is covered by the test of unreadable files.
        Json doc = Json::parse(c.text);
        EXPECT_FALSE(parseAnimatorController(doc, "bad.json", error));
        // rfind with position 0 can match at the start alone, so this is a starts-with check: the
        // file name has to come first, while more text may follow the expected part.
        EXPECT_EQ(error.rfind("bad.json: " + c.error, 0), 0u) << error;
    }
}

// Two ways to fail before any field is looked at: text that ends in the middle of an array, and a
// path that doesn't exist. Both must give no controller and a message with the file in it.
TEST(AnimatorControllerFile, UnreadableFilesNameTheFile) {
    TempDir tmp;
    std::string error;
    EXPECT_FALSE(loadAnimatorControllerFile(tmp.write("broken.json", "{\"layers\": ["), error));
    // Searched for anywhere in the message, since the path handed to the loader has the temporary
    // directory in front of the name.
    EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    // Emptied so that the next check sees what the second call wrote and nothing left from the
    // first.
    error.clear();
    EXPECT_FALSE(loadAnimatorControllerFile("/nonexistent/ctrl.json", error));
    EXPECT_NE(error.find("/nonexistent/ctrl.json"), std::string::npos) << error;
}

// Follows one controller all the way: file, build list entry, scene reference, running component.
// The name "man" in the list's assets is what the scene's controller field refers to, and the file
// names in the list are relative to the directory that holds it.
TEST(AnimatorControllerFile, BuildListAndSceneUseItByName) {
    // Comes before any loading, because the JSON below names both an asset kind and a component
    // type that belong to animation.
    registerAnimation();
    TempDir tmp;
    tmp.write("man.json", kGood);
    tmp.write("city.scene.json", R"({
      "format": "citygame-scene", "name": "City",
      "objects": [{"id": 1, "name": "man", "components": [
        {"type": "Animator", "fields": {"controller": {"asset": "man"}, "speed": 2}}]}]
    })");
    std::string list = tmp.write("build.json", R"({
      "format": "citygame-build",
      "scenes": [{"name": "City", "file": "city.scene.json"}],
      "assets": [{"kind": "animatorController", "name": "man", "file": "man.json"}]
    })");
    World w;
    SceneManager& sm = SceneManager::install(w);
    // The loaders return an optional error text, so nullopt is success.
    ASSERT_EQ(sm.loadBuildList(list), std::nullopt);
    ASSERT_EQ(sm.loadNow("City"), std::nullopt);
    // No frame has run yet: loadNow must have created the scene's objects by the time it returns.
    auto* a = w.find("man")->getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->controller);
    // The controller takes the asset's name from the build list.
    EXPECT_EQ(a->controller->name(), "man");
    // This is the component's clock speed, set by the scene. It is separate from the controller's
    // parameter of the same name, which is set just below.
    EXPECT_EQ(a->speed, 2.f);
    EXPECT_TRUE(a->getBool("grounded"));
    a->setFloat("speed", 1);
    // The parameter at 1 is above 0.1, so idle to walk fires. At clock speed 2 this frame is worth
    // 0.5 s, more than the 0.25 s blend, yet the transition is still open afterwards: the frame
    // that fires it adds nothing to the blend.
    w.frame(0.25f);
    EXPECT_TRUE(a->isInTransition());
    EXPECT_TRUE(a->nextState().isName("walk"));

    // A bad controller fails the whole list, naming the list, the asset and the field.
    tmp.write("bad.json", edited(R"("to": "walk")", R"("to": "run")"));
    // The scene list is empty, so the asset is the one thing in this list that can fail.
    std::string badList = tmp.write("bad_build.json", R"({
      "format": "citygame-build", "scenes": [],
      "assets": [{"kind": "animatorController", "name": "bad", "file": "bad.json"}]
    })");
    auto err = sm.loadBuildList(badList);
    ASSERT_TRUE(err);
    // The message is nested from the outside in: the build list, then the asset, then the
    // controller file with its field.
    EXPECT_NE(err->find("bad_build.json: asset 'bad': "), std::string::npos) << *err;
    EXPECT_NE(err->find("bad.json: layers[0].transitions[1].to: unknown state 'run'"), std::string::npos)
        << *err;
}

// A definition filled in by code passes through the same checks as a parsed file, but its messages
// start at the field because there is no file to name.
TEST(AnimatorControllerBuild, CodeBuiltControllersAreCheckedTheSameWay) {
    AnimatorControllerDef d;
    // The default is a plain number in the definition, so an int parameter can be given 0.5 and
    // create() has to turn it down.
    d.parameters = {{"n", AnimParamType::Int, 0.5}};
    d.layers = {{.name = "Base", .states = {{.name = "a"}}}};
    std::string error;
    EXPECT_FALSE(AnimatorController::create(d, error));
    EXPECT_EQ(error, "parameters[0].default: must be an integer");
    d.parameters[0].defaultValue = 0;
    // A transition from a named state to itself is accepted as it stands, without the flag that
    // any-state transitions take.
    d.layers[0].transitions = {{.from = "a", .to = "a", .conditions = {{"n", AnimConditionOp::Equals, 1}}}};
    // Cleared so that a failure of the second create() would print its own message, not the
    // earlier one.
    error.clear();
    auto c = AnimatorController::create(d, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->definition().layers[0].transitions.size(), 1u);
    EXPECT_EQ(c->parameterIndex(AnimParam("n")), 0);
    // Interning a name doesn't make it part of a controller, so a lookup by a name this one lacks
    // gives -1.
    EXPECT_EQ(c->parameterIndex(AnimParam("not_in_it")), -1);
}

}  // namespace
}  // namespace pf

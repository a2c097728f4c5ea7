// Every render component loads from a scene file with its fields, and a dump of the world loads back to the
// same values.
#include <gtest/gtest.h>

#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/scene_io.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

// Loads one JSON scene with a sprite, a line, a particle system and a light, checks the fields on
// the components it creates, then dumps that world to text and repeats the same checks on a second
// world loaded from the dump. A further test feeds the loader one bad component at a time and
// expects an error and no leftover object. The loads resolve asset names through the fixture's
// library, so it must be filled before a scene that uses it is read.
class SceneFieldsTest : public rendertest::RenderTest {
  protected:
    // The base SetUp registers the render component types, which the scenes name as strings. The
    // names "icons" and "smoke" must match the asset references in kScene, or the load fails.
    void SetUp() override {
        RenderTest::SetUp();
        auto tex = std::make_shared<Texture2D>(64, 32);
        tex->setName("icons");
        lib.add(tex);
        auto mat = std::make_shared<Material>("Particles/Default");
        mat->setName("smoke");
        lib.add(mat);
    }
    // Shared by both loads of the round trip, so the asset references written into the dump must
    // resolve here too.
    AssetLibrary lib;
};

// Some fields are left out on purpose of the checks below: flipY and receiveShadows must keep
// their defaults. Two colors have three numbers, and enum values are given as strings such as
// "forcePixel".
const char* const kScene = R"({"objects": [
  {"id": 1, "name": "icon", "layer": 8, "components": [
    {"type": "SpriteRenderer", "fields": {"sprite": {"texture": {"asset": "icons"}, "rect": [32, 0, 32, 32],
      "pivot": [0.5, 0], "pixelsPerUnit": 1}, "color": [1, 1, 0, 0.5], "flipX": true}}]},
  {"id": 2, "name": "route", "components": [
    {"type": "LineRenderer", "fields": {"positions": [[0, 0, 0], [0, 0, 5]], "width": 0.5,
      "color": [0, 1, 0], "useWorldSpace": false, "castShadows": false}}]},
  {"id": 3, "name": "smoke", "components": [
    {"type": "ParticleSystem", "fields": {"materials": [{"asset": "smoke"}], "loop": false, "duration": 2,
      "rateOverTime": 30, "startLifetime": 1.5, "startSpeed": 0.5, "startSize": 2,
      "startColor": [0.5, 0.5, 0.5, 0.8], "maxParticles": 50, "playOnAwake": false,
      "simulationSpace": "world", "gravityModifier": -0.1, "shapeAngle": 10}}]},
  {"id": 4, "name": "sun", "components": [
    {"type": "Light", "fields": {"type": "spot", "color": [1, 0.9, 0.8], "intensity": 1.4, "range": 30,
      "spotAngle": 45, "renderMode": "forcePixel", "shadows": "soft"}}]}
]})";

// Call this only after a load has succeeded, because the result of find is used unchecked. A
// failed ASSERT leaves just this function and the calling test goes on. The float checks are
// exact, so a dump must write enough digits for values such as 1.4 to come back unchanged.
void expectLoaded(World& w) {
    auto* s = w.find("icon")->getComponent<SpriteRenderer>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sprite.texture->name(), "icons");
    EXPECT_EQ(s->sprite.rect, Rect(32, 0, 32, 32));
    EXPECT_EQ(s->sprite.pivot, Vec2(0.5f, 0));
    EXPECT_EQ(s->sprite.pixelsPerUnit, 1);
    EXPECT_EQ(s->color, Color(1, 1, 0, 0.5f));
    EXPECT_TRUE(s->flipX);
    EXPECT_FALSE(s->flipY);

    auto* l = w.find("route")->getComponent<LineRenderer>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->positions.size(), 2u);
    EXPECT_EQ(l->width, 0.5f);
    EXPECT_FALSE(l->useWorldSpace);
    EXPECT_FALSE(l->castShadows);
    EXPECT_TRUE(l->receiveShadows);

    auto* p = w.find("smoke")->getComponent<ParticleSystem>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sharedMaterial()->name(), "smoke");
    EXPECT_FALSE(p->loop);
    EXPECT_EQ(p->duration, 2);
    EXPECT_EQ(p->rateOverTime, 30);
    EXPECT_EQ(p->startLifetime, 1.5f);
    EXPECT_EQ(p->startSpeed, 0.5f);
    EXPECT_EQ(p->startSize, 2);
    EXPECT_EQ(p->startColor, Color(0.5f, 0.5f, 0.5f, 0.8f));
    EXPECT_EQ(p->maxParticles, 50);
    EXPECT_FALSE(p->playOnAwake);
    // A system activated with playOnAwake true starts at once, so this also shows that the loaded
    // value was in place before activation.
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->simulationSpace, ParticleSimulationSpace::World);
    EXPECT_EQ(p->gravityModifier, -0.1f);
    EXPECT_EQ(p->shapeAngle, 10);

    auto* light = w.find("sun")->getComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Spot);
    // The scene gives three numbers; the missing alpha becomes 1.
    EXPECT_EQ(light->color, Color(1, 0.9f, 0.8f, 1));
    EXPECT_EQ(light->intensity, 1.4f);
    EXPECT_EQ(light->range, 30);
    EXPECT_EQ(light->spotAngle, 45);
    EXPECT_EQ(light->renderMode, LightRenderMode::ForcePixel);
    EXPECT_EQ(light->shadows, LightShadows::Soft);
}

TEST_F(SceneFieldsTest, RenderComponentsLoadAndRoundTripThroughADump) {
    ASSERT_EQ(loadSceneDocument(world, Json::parse(kScene), "fields.json", lib), std::nullopt);
    expectLoaded(world);

    // Through text, as a dump file is read back.
    World again(7);
    // Writing to text and parsing again brings number formatting and quoting into the test, which
    // passing the Json value straight on would skip.
    const Json dump = Json::parse(dumpWorld(world, "fields").dump());
    ASSERT_EQ(loadSceneDocument(again, dump, "dump.json", lib), std::nullopt);
    expectLoaded(again);
}

TEST_F(SceneFieldsTest, UnknownAssetsAndEnumNamesFailTheLoad) {
    struct Case {
        const char* component;
        const char* fragment;
    };
    // These cover a missing asset of two kinds, a bad enum value in two components, and a type
    // name that is refused even without fields.
    const Case cases[] = {
        {R"({"type": "MeshRenderer", "fields": {"materials": [{"asset": "chrome"}]}})",
         "unknown material 'chrome'"},
        {R"({"type": "MeshFilter", "fields": {"mesh": {"asset": "teapot"}}})", "unknown mesh 'teapot'"},
        {R"({"type": "Light", "fields": {"type": "area"}})", "unknown enum value 'area'"},
        {R"({"type": "ParticleSystem", "fields": {"simulationSpace": "screen"}})", "simulationSpace"},
        {R"({"type": "Renderer"})", "Renderer"},
    };
    // All cases share one world and reuse the same object id and name, so each failed load has to
    // leave nothing behind for the next.
    for (const Case& c : cases) {
        const std::string text =
            std::string(R"({"objects": [{"id": 1, "name": "thing", "components": [)") + c.component + "]}]}";
        // A fresh capture per case keeps a message from an earlier case from satisfying this one.
        LogCapture log;
        auto err = loadSceneDocument(world, Json::parse(text), "bad.json", lib);
        ASSERT_TRUE(err.has_value()) << c.component;
        // The detail may be in the returned error or only in the log; either is accepted.
        EXPECT_TRUE(err->find(c.fragment) != std::string::npos || log.contains(c.fragment)) << *err;
        EXPECT_EQ(world.find("thing"), nullptr);
    }
}

}  // namespace
}  // namespace pf

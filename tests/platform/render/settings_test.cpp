// Quality levels (names, clamping, setting the current level is a no-op), fog and ambient settings (also
// from a scene), and what the backend is told about lights each frame.
#include <gtest/gtest.h>

#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "platform/scene/scene_io.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

// Checks the quality, fog and ambient settings that belong to a world, and the frame description
// the null backend receives from them. Tests change settings or lights, run a frame, and then read
// backend().frame(), which shows the change only after that frame. The fog arithmetic is tested on
// a separate RenderSettings value that needs no world.
class SettingsTest : public rendertest::RenderTest {};

TEST_F(SettingsTest, QualityLevelsHaveNamesAndSettingTheCurrentOneDoesNothing) {
    QualitySettings& q = QualitySettings::of(world);
    EXPECT_EQ(q.levelCount(), 6);
    EXPECT_EQ(q.names(),
              (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(q.level(), 3);
    EXPECT_EQ(q.current().name, "Good");

    LogCapture log;
    // Later checks compare with this starting count, so they do not depend on how many changes
    // came before.
    const uint64_t changes = q.changeCount();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(q.setLevel(3));
    EXPECT_EQ(q.changeCount(), changes);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_TRUE(q.setLevel(0));
    EXPECT_EQ(q.current().name, "Fastest");
    EXPECT_EQ(q.current().shadows, LightShadows::None);
    EXPECT_EQ(q.changeCount(), changes + 1);
    EXPECT_FALSE(q.decreaseLevel());  // clamped to 0, already there
    // 9 is clamped to 5, a real change from 0, so the call returns true. The 7 below is also
    // clamped to 5, which is now current, so it returns false.
    EXPECT_TRUE(q.setLevel(9));
    EXPECT_EQ(q.level(), 5);
    EXPECT_FALSE(q.setLevel(7));
    // The count covers both out-of-range calls, 9 and 7, as well as the decrease at level 0.
    EXPECT_EQ(log.count("out of 0..5"), 1);  // logged once
    EXPECT_EQ(q.levelAt(4).name, "Beautiful");

    frames();
    EXPECT_EQ(backend().frame().qualityLevel, 5);
    EXPECT_EQ(backend().frame().quality.name, "Fantastic");
}

TEST_F(SettingsTest, FogFactorByMode) {
    RenderSettings s;
    EXPECT_EQ(s.fogFactor(1000), 1);  // fog off
    s.fog = true;
    struct Case {
        FogMode mode;
        float distance, expected;
    };
    // Linear fog falls from 1 at the start distance to 0 at the end: at 60 it is (110 - 60) / (110
    // - 10) = 0.5. Distances of 0 and 500 lie outside the range and are held at 1 and 0.
    s.fogStartDistance = 10;
    s.fogEndDistance = 110;
    // At distance 50, density times distance is 1, so both exponential modes give exp(-1). At 100
    // the product is 2, and squaring it gives exp(-4), which tells the squared mode apart.
    s.fogDensity = 0.02f;
    const Case cases[] = {
        {FogMode::Linear, 0, 1},
        {FogMode::Linear, 60, 0.5f},
        {FogMode::Linear, 500, 0},
        {FogMode::Exponential, 50, std::exp(-1.0f)},
        {FogMode::ExponentialSquared, 50, std::exp(-1.0f)},
        {FogMode::ExponentialSquared, 100, std::exp(-4.0f)},
    };
    for (const Case& c : cases) {
        s.fogMode = c.mode;
        EXPECT_NEAR(s.fogFactor(c.distance), c.expected, 1e-5f)
            << static_cast<int>(c.mode) << " " << c.distance;
    }
    s.ambientLight = Color(0.5f, 0.5f, 0.5f, 1);
    s.ambientIntensity = 1.4f;
    // The color is scaled by the intensity: 0.5 * 1.4 = 0.7.
    EXPECT_NEAR(s.ambient().r, 0.7f, 1e-6f);
}

TEST_F(SettingsTest, SceneRenderSettingsApplyWhenTheSceneLoads) {
    const Json doc = Json::parse(R"({"objects": [{"id": 1, "name": "env", "components": [
        {"type": "SceneRenderSettings", "fields": {"settings": {"fog": true, "fogMode": "linear",
          "fogColor": [0.1, 0.2, 0.3], "fogEndDistance": 250, "ambientIntensity": 0.5}}}]}]})");
    AssetLibrary lib;
    ASSERT_EQ(loadSceneDocument(world, doc, "env.json", lib), std::nullopt);
    const RenderSettings& s = RenderSettings::of(world);
    EXPECT_TRUE(s.fog);
    EXPECT_EQ(s.fogMode, FogMode::Linear);
    EXPECT_EQ(s.fogColor, Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(s.fogEndDistance, 250);
    EXPECT_EQ(s.ambientIntensity, 0.5f);
    EXPECT_EQ(s.fogDensity, 0.01f);  // not named: the default

    // Changed after the load to show that the scene's values are applied once: if the component
    // wrote them again each frame, the backend would see 0.5.
    RenderSettings::of(world).ambientIntensity = 1.4f;
    frames();
    EXPECT_EQ(backend().frame().settings.ambientIntensity, 1.4f);
}

TEST_F(SettingsTest, EnabledLightsReachTheBackendWithShadowsBoundedByQuality) {
    Object* sun = world.createObject("sun");
    // A turn of 90 degrees about x points the light's forward axis, +z, straight down, hence the
    // direction (0, -1, 0) below.
    sun->transform().setEulerAngles({90, 0, 0});
    auto* l = sun->addComponent<Light>();
    l->type = LightType::Directional;
    l->intensity = 0.8f;
    l->shadows = LightShadows::Soft;
    l->renderMode = LightRenderMode::ForceVertex;
    Object* lamp = world.createObject("lamp");
    lamp->transform().setPosition({1, 2, 3});
    auto* p = lamp->addComponent<Light>();
    p->range = 25;
    Object* off = world.createObject("off");
    // A disabled light is left out of the list, so three lights in the world give two entries.
    off->addComponent<Light>()->setEnabled(false);

    // The cap lowers the sun's soft shadows to hard but raises nothing: the lamp still reports
    // none. The cap does not touch the render mode either.
    QualitySettings::of(world).setLevel(2);  // "Simple": hard shadows at most
    frames();
    const auto& lights = backend().frame().lights;
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].light, l);
    EXPECT_EQ(lights[0].type, LightType::Directional);
    EXPECT_EQ(lights[0].shadows, LightShadows::Hard);
    EXPECT_EQ(lights[0].renderMode, LightRenderMode::ForceVertex);
    EXPECT_FLOAT_EQ(lights[0].intensity, 0.8f);
    rendertest::expectNear(lights[0].direction, {0, -1, 0}, 1e-5f);
    EXPECT_EQ(lights[1].light, p);
    EXPECT_EQ(lights[1].range, 25);
    rendertest::expectNear(lights[1].position, {1, 2, 3}, 0);
    EXPECT_EQ(lights[1].shadows, LightShadows::None);

    // Deactivating the object drops its light just as disabling the component does, leaving only
    // the sun.
    lamp->setActive(false);
    frames();
    EXPECT_EQ(backend().frame().lights.size(), 1u);
}

}  // namespace
}  // namespace pf

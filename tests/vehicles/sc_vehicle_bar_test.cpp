// The health bar over a vehicle: its place and size on the screen, the fill and tint by the health left,
// and the cases that draw nothing (too far, behind the camera, no full health).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/ui.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/render/texture.h"
#include "tests/vehicles/vehicle_world.h"

namespace city {
namespace {

struct BarWorld : test::VehicleWorld {
    // Each bar has a texture of its own, and bars() tells them from the rest of the draw list by
    // comparing these pointers.
    std::shared_ptr<pf::Texture2D> back = std::make_shared<pf::Texture2D>(2, 2);
    std::shared_ptr<pf::Texture2D> fill = std::make_shared<pf::Texture2D>(2, 2);
    pf::Object* eye = nullptr;
    sc_vehicle* v = nullptr;

    BarWorld() {
        pf::registerGuiComponents();
        pf::GuiSystem::install(world);
        // A fixed screen size makes the expected pixels fixed too; the backend draws nothing real.
        pf::RenderSystem::install(world).nullBackend()->setScreenSize(1280, 720);
        eye = world.createObject("Main Camera");
        eye->setTag("MainCamera");
        eye->transform().setPosition({0, 1, -10});
        eye->addComponent<pf::Camera>();
        hub->_camera = eye;
        hub->tex_healthbar1.ptr = back;
        hub->tex_healthbar2.ptr = fill;
        pf::Object* o = world.createObject("vehicle");
        // Kinematic, so the vehicle stays at the origin although nothing holds it up.
        o->addComponent<pf::Rigidbody>()->isKinematic = true;
        v = o->addComponent<sc_vehicle>();
        v->place = {std::make_shared<ClassVehiclePlace>()};
        v->health_bar = true;
        // Runs the vehicle's start before a test changes its health, since the start fills health
        // up to health_max.
        frames(1);
    }

    std::vector<pf::GuiDrawCommand> bars() {
        // Draws a new frame first, so the list reflects whatever the test has just changed.
        frames(1);
        std::vector<pf::GuiDrawCommand> out;
        for (const auto& d : pf::GuiSystem::of(world)->drawList())
            if (d.texture == back || d.texture == fill) out.push_back(d);
        return out;
    }
};

TEST(VehicleHealthBar, FillAndTintFollowTheHealthLeft) {
    struct Case {
        float health;
        float fraction;
        pf::Color tint;
    };
    // The fraction is the health left over a full 1000, held at 0 for a negative value: 600 gives
    // 0.6 and yellow, 300 gives 0.3 and red.
    const Case cases[] = {{1000, 1, {0, 1, 0, 1}},
                          {600, 0.6f, {1, 0.92f, 0.016f, 1}},
                          {300, 0.3f, {1, 0, 0, 1}},
                          {-50, 0, {1, 0, 0, 1}}};
    for (const Case& c : cases) {
        BarWorld g;
        g.v->health = c.health;
        const auto d = g.bars();
        // A fill of no width draws no quad.
        ASSERT_EQ(d.size(), c.fraction > 0 ? 2u : 1u) << c.health;
        // Whole-number division: 2000 / 30 gives w = 66, and 66 / 5 gives h = 13. A fill of 0.6 is
        // then 39.6 wide.
        const int w = (1280 + 720) / 30, h = w / 5;
        const pf::Vec3 s = pf::Camera::main(g.world)->worldToScreenPoint({0, 1, 0});
        EXPECT_EQ(d[0].texture, g.back);
        EXPECT_NEAR(d[0].rect.width, w, 1e-3f);
        EXPECT_NEAR(d[0].rect.height, h, 1e-3f);
        EXPECT_NEAR(d[0].rect.x, s.x - w / 2.f, 1e-3f);
        // Screen points count y from the bottom and GUI rectangles from the top, so y is flipped.
        // With the point at mid-height, 360, the top edge is 720 - 360 - 13 = 347 and the bar
        // stands on the point.
        EXPECT_NEAR(d[0].rect.y, 720 - s.y - h, 1e-3f);
        EXPECT_EQ(d[0].color, pf::Color::white());
        // An empty fill leaves one command, so d[1] would be out of range.
        if (c.fraction <= 0) continue;
        EXPECT_EQ(d[1].texture, g.fill);
        EXPECT_NEAR(d[1].rect.width, w * c.fraction, 1e-3f) << c.health;
        EXPECT_EQ(d[1].color, c.tint) << c.health;
    }
}

TEST(VehicleHealthBar, NothingIsDrawnFarAwayBehindTheCameraWithoutFullHealthOrBar) {
    struct Case {
        const char* what;
        void (*set)(BarWorld&);
    };
    const Case cases[] = {
        {"100 m from the camera object",
         [](BarWorld& g) {
             // The eye is at y = 1, z = -10, so the distance is 100 m along z and 1 m in height, a
             // hair over 100 m.
             g.v->transform().setPosition({0, 0, 90});
         }},
        {"behind the camera",
         [](BarWorld& g) {
             // This is 10 m behind the eye, well within range, so the distance can't be what hides
             // the bar.
             g.v->transform().setPosition({0, 0, -20});
         }},
        {"full health 0", [](BarWorld& g) { g.v->health_max = 0; }},
        {"no bar", [](BarWorld& g) { g.v->health_bar = false; }},
    };
    for (const Case& c : cases) {
        BarWorld g;
        // Both bars must show before the change, or an empty list afterwards would prove nothing.
        ASSERT_EQ(g.bars().size(), 2u) << c.what;
        c.set(g);
        EXPECT_TRUE(g.bars().empty()) << c.what;
    }
}

}  // namespace
}  // namespace city

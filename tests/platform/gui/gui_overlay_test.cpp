#include "tests/platform/gui/gui_test_util.h"

namespace pf::guitest {
namespace {

// The GUI's quads reach the render backend, through the GUI matrix, in drawing order.
TEST_F(GuiTest, TheDrawListReachesTheRenderBackendAsScreenQuads) {
    setScreen(1280, 720);
    probe("hud", [](Gui& g) {
        g.scaleToReference(640, 360);  // a layout for half the screen, drawn at twice the size
        g.box({10, 20, 100, 50}, "");
    });
    frames(2);
    const auto& quads = RenderSystem::of(world)->nullBackend()->overlay();
    ASSERT_FALSE(quads.empty());
    ASSERT_EQ(quads.size(), drawList().size());
    // The first quad is the box's background: top-left (10, 20) scaled by 2.
    EXPECT_NEAR(quads.front().corners[0].x, 20.f, 1e-3f);
    EXPECT_NEAR(quads.front().corners[0].y, 40.f, 1e-3f);
    EXPECT_NEAR(quads.front().corners[2].x, 220.f, 1e-3f);
    EXPECT_NEAR(quads.front().corners[2].y, 140.f, 1e-3f);
}

}  // namespace
}  // namespace pf::guitest

// Screen pictures: placement from the viewport point and the pixel inset, the tint, and drawing behind
// the immediate-mode widgets whatever the frame order.
#include "platform/gui/screen_picture.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/gui/gui_test_util.h"

namespace pf {
namespace {

using guitest::GuiProbe;

// Checks where a screen picture lands, what tint and texture its draw command carries, and when it
// is skipped. The fixture's helper makes one textured picture per call in the shared world; a test
// then runs frames and reads the draw list those frames produced. Order in that list is draw
// order, so index 0 lies at the back.
class ScreenPictureTest : public guitest::GuiTest {
  protected:
    ScreenPicture* picture(Vec2 viewport, Rect inset) {
        auto* p = world.createObject("picture")->addComponent<ScreenPicture>();
        p->texture.ptr = std::make_shared<Texture2D>(2, 2);
        p->setViewportPosition(viewport);
        p->pixelInset = inset;
        return p;
    }
};

TEST_F(ScreenPictureTest, PlacedByViewportPointAndInsetWithItsTint) {
    struct Case {
        Vec2 viewport;
        Rect inset;
        Rect gui;  // expected, GUI pixels on 1280 x 720
    };
    // The viewport point and inset count from the bottom-left, while GUI pixels count from the
    // top. First case: (0.5, 0.25) is (640, 180); the inset moves the corner to (630, 160), the
    // top edge is at 190, so the GUI y is 720 - 190 = 530.
    const Case cases[] = {
        {{0.5f, 0.25f}, {-10, -20, 40, 30}, {630, 530, 40, 30}},
        {{0, 0}, {0, 0, 100, 50}, {0, 670, 100, 50}},     // bottom-left corner
        {{1, 1}, {-64, -64, 64, 64}, {1216, 0, 64, 64}},  // top-right corner
    };
    setScreen(1280, 720);
    for (const Case& c : cases) {
        ScreenPicture* p = picture(c.viewport, c.inset);
        p->color = {1, 0, 0, 0.25f};
        frames();
        ASSERT_EQ(drawList().size(), 1u);
        EXPECT_EQ(drawList()[0].rect, c.gui);
        EXPECT_EQ(drawList()[0].texture, p->texture.ptr);
        EXPECT_FLOAT_EQ(drawList()[0].color.a, 0.25f);
        EXPECT_FLOAT_EQ(drawList()[0].color.g, 0.f);
        // Without this the next case would find two pictures in the list and fail the size check.
        world.destroy(&p->object());
        frames();
    }
}

TEST_F(ScreenPictureTest, DrawsBehindWidgetsDrawnEarlierInTheFrame) {
    auto widget = std::make_shared<Texture2D>(4, 4);
    probe("widget", [&](Gui& g) { g.drawTexture({0, 0, 50, 50}, widget); });
    ScreenPicture* ring = picture({0.1f, 0.1f}, {0, 0, 20, 20});
    ScreenPicture* thumb = picture({0.1f, 0.1f}, {5, 5, 10, 10});
    frames();
    ASSERT_EQ(drawList().size(), 3u);
    EXPECT_EQ(drawList()[0].texture, ring->texture.ptr);
    EXPECT_EQ(drawList()[1].texture, thumb->texture.ptr) << "later pictures draw over earlier ones";
    EXPECT_EQ(drawList()[2].texture, widget);
}

TEST_F(ScreenPictureTest, NothingDrawnWithoutTextureOrWhileHidden) {
    ScreenPicture* p = picture({0.5f, 0.5f}, {0, 0, 10, 10});
    p->texture.ptr.reset();
    frames();
    EXPECT_TRUE(drawList().empty());
    p->texture.ptr = std::make_shared<Texture2D>(2, 2);
    p->setEnabled(false);
    frames();
    EXPECT_TRUE(drawList().empty());
    p->setEnabled(true);
    // The component is enabled again by now, so only the inactive object can keep the picture out.
    p->object().setActive(false);
    frames();
    EXPECT_TRUE(drawList().empty());
    p->object().setActive(true);
    frames();
    EXPECT_EQ(drawList().size(), 1u);
}

TEST_F(ScreenPictureTest, RegisteredForSceneFiles) {
    const TypeInfo* t = TypeRegistry::instance().find("ScreenPicture");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->field("pixelInset"), nullptr);
    EXPECT_NE(t->field("color"), nullptr);
    EXPECT_NE(t->field("texture"), nullptr);
}

}  // namespace
}  // namespace pf

// The touch button: one down-press frame per touch, the first touch in the list wins, half-open edges,
// layout and caption on a 1280 x 720 screen, flags cleared when hidden.
#include "player/Button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/player/hud_world.h"

namespace city {
namespace {

// Runs a touch button in a small simulated world and reads back its flags, touch point, layout and
// draw calls. The tests run at least one frame between an input and the check on it, because the
// button scans the touch list once per frame. The state() helper packs both flags into two
// characters, so a run of frames can be compared as a list of strings. Positions are given in GUI
// pixels with y from the top, while the touch point the button reports counts y from the bottom.
class ButtonTest : public test::HudTest {
  protected:
    // A button centred at a screen fraction (y from the top), sized by scale times the mean side.
    Button* button(pf::Vec2 at, pf::Vec2 scale = {0.1f, 0.1f}, const char* name = "button") {
        pf::Object* o = world().createObject(name);
        // Position is a fraction of the screen and scale a fraction of the mean side: (1280 + 720)
        // / 2 = 1000, so the default 0.1 gives 100 x 100 px, and (0.5, 0.5) puts the centre at
        // (640, 360).
        o->transform().setPosition({at.x, at.y, 0});
        o->transform().setLocalScale({scale.x, scale.y, 1});
        return o->addComponent<Button>();
    }
    static std::string state(const Button& b) {
        return std::string(b.IsPressed() ? "P" : "-") + (b.IsDownPressed() ? "D" : "-");
    }
};

TEST_F(ButtonTest, PressAndReleaseGiveExactlyOneDownPressFrame) {
    Button* b = button({0.5f, 0.5f});
    std::vector<std::string> seen;
    const int f = downGui({640, 360});
    for (int i = 0; i < 3; ++i) {
        frames();
        seen.push_back(state(*b));
    }
    up(f);
    for (int i = 0; i < 2; ++i) {
        frames();
        seen.push_back(state(*b));
    }
    // The ended touch is listed once more, so the release frame still reads pressed.
    EXPECT_EQ(seen, (std::vector<std::string>{"PD", "P-", "P-", "P-", "--"}));
    // The point outlives the touch: both flags are already off here, yet the last position can
    // still be read.
    EXPECT_EQ(b->GetPointPressed(), (pf::Vec2{640, 360}));
}

TEST_F(ButtonTest, AFingerSlidingOntoTheButtonPressesWithoutDownPress) {
    Button* b = button({0.5f, 0.5f});
    const int f = downGui({100, 100});
    frames();
    EXPECT_EQ(state(*b), "--");
    // The touch began a frame earlier outside the rect, so entering it now sets only the pressed
    // flag. The middle of the screen is the same point whichever way y is counted.
    move(f, {640, 360});
    frames();
    EXPECT_EQ(state(*b), "P-");
}

TEST_F(ButtonTest, TwoFingersOnTwoButtonsPressEach) {
    Button* left = button({0.25f, 0.5f}, {0.1f, 0.1f}, "left");
    Button* right = button({0.75f, 0.5f}, {0.1f, 0.1f}, "right");
    downGui({320, 360});
    frames();
    EXPECT_EQ(state(*left), "PD");
    EXPECT_EQ(state(*right), "--");
    downGui({960, 360});
    frames();
    EXPECT_EQ(state(*left), "P-");
    EXPECT_EQ(state(*right), "PD");
}

TEST_F(ButtonTest, OnlyTheFirstTouchInsideCounts) {
    Button* b = button({0.5f, 0.5f});
    const int first = downGui({620, 340});
    frames();
    const int second = downGui({660, 380});
    frames();
    EXPECT_EQ(state(*b), "P-") << "the earlier finger comes first in the list; the new one is not looked at";
    // Reported y runs from the bottom: 720 - 340 = 380. The second finger would have given 720 -
    // 380 = 340.
    EXPECT_EQ(b->GetPointPressed(), (pf::Vec2{620, 380}));
    up(first);
    // Two frames are needed: in the first the ended finger is still listed ahead of the other, and
    // only in the second does the scan reach the remaining one.
    frames(2);
    EXPECT_EQ(state(*b), "P-") << "the second finger holds it now, without a new down-press";
    EXPECT_EQ(b->GetPointPressed(), (pf::Vec2{660, 340}));
    up(second);
    frames(2);
    EXPECT_EQ(state(*b), "--");
}

TEST_F(ButtonTest, LeftAndTopEdgesPressRightAndBottomDoNot) {
    // Scale 0.1 on 1280 x 720: a 100 x 100 rect from (590, 310) to (690, 410) in GUI pixels.
    struct Case {
        const char* edge;
        pf::Vec2 gui;
        bool pressed;
    };
    const Case cases[] = {
        {"left", {590, 360}, true},          {"top", {640, 310}, true},
        {"top-left", {590, 310}, true},      {"right", {690, 360}, false},
        {"bottom", {640, 410}, false},       {"just inside right", {689.9f, 360}, true},
        {"just left", {589.9f, 360}, false},
    };
    for (const Case& c : cases) {
        // A world per row keeps the touch of one row out of the next, so each finger is a new one
        // and the down-press flag can be checked along with the pressed flag.
        test::GameWorld fresh;
        pf::RenderSystem::install(fresh.world).nullBackend()->setScreenSize(kW, kH);
        pf::Object* o = fresh.world.createObject("b");
        o->transform().setPosition({0.5f, 0.5f, 0});
        o->transform().setLocalScale({0.1f, 0.1f, 1});
        auto* b = o->addComponent<Button>();
        // Touch input counts y from the bottom, so the top edge at GUI y 310 is sent as 720 - 310
        // = 410.
        fresh.world.input().fingerDown({c.gui.x, static_cast<float>(kH) - c.gui.y});
        fresh.frames(1);
        EXPECT_EQ(b->IsPressed(), c.pressed) << c.edge;
        EXPECT_EQ(b->IsDownPressed(), c.pressed) << c.edge;
    }
}

TEST_F(ButtonTest, LayoutAndCaptionOnA1280x720Screen) {
    Button* b = button({0.5f, 0.5f});
    b->image.ptr = std::make_shared<pf::Texture2D>(2, 2);
    b->draw_text = true;
    b->text = "JUMP";
    b->alpha = 0.5f;
    b->gui_style_0.alignment = pf::TextAnchor::MiddleCenter;
    b->gui_style_0.normal.textColor = pf::Color::white();
    frames();
    EXPECT_EQ(b->GetSize(), (pf::Vec2{100, 100}));
    EXPECT_EQ(b->GetCenter(), (pf::Vec2{640, 360}));
    EXPECT_EQ(b->GetPixelInset(), (pf::Rect{590, 310, 100, 100}));
    EXPECT_EQ(b->gui_style_0.fontSize, 20);

    const auto& draws = gui().drawList();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].rect, (pf::Rect{590, 310, 100, 100}));
    EXPECT_FLOAT_EQ(draws[0].color.a, 0.5f) << "idle opacity";
    const auto& texts = gui().texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rect, (pf::Rect{638, 350, 0, 0})) << "shadow 2 px up and left";
    EXPECT_FLOAT_EQ(texts[0].color.r, 0.f);
    EXPECT_EQ(texts[1].rect, (pf::Rect{640, 352, 0, 0})) << "caption top at C.y - 8";
    EXPECT_FLOAT_EQ(texts[1].color.r, 1.f);
    EXPECT_FLOAT_EQ(texts[1].color.a, 0.5f);
    EXPECT_EQ(texts[1].fontSize, 20);
    // The caption has a dark rim on all sides besides the shadow; the shadow copy has none.
    int rim[2] = {0, 0}, glyphs[2] = {0, 0};
    // Glyphs are sorted by their red channel, which works only because the caption is white and
    // its rim and shadow are dark. The index is the text's place in the list: 0 for the shadow, 1
    // for the caption.
    for (const auto& d : draws)
        if (d.text == 0 || d.text == 1) (d.color.r == 0 ? rim : glyphs)[d.text] += 1;
    EXPECT_EQ(glyphs[1], 4);
    // JUMP has four glyphs and each is drawn eight more times in the dark colour, so 32 rim draws
    // go with the 4 white ones.
    EXPECT_EQ(rim[1], 8 * 4);
    EXPECT_EQ(rim[0], 4) << "the shadow copy itself";
    EXPECT_EQ(glyphs[0], 0);

    downGui({640, 360});
    frames();
    EXPECT_FLOAT_EQ(gui().drawList()[0].color.a, 1.f) << "opaque while pressed";
}

TEST_F(ButtonTest, CaptionAndPictureEachOnlyWhenAsked) {
    Button* b = button({0.5f, 0.5f});
    b->text = "hidden";
    b->image.ptr = std::make_shared<pf::Texture2D>(2, 2);
    frames();
    EXPECT_TRUE(gui().texts().empty()) << "draw_text off";
    EXPECT_EQ(gui().drawList().size(), 1u);
    b->image.ptr.reset();
    b->draw_text = true;
    frames();
    EXPECT_EQ(gui().texts().size(), 2u);
    for (const auto& d : gui().drawList()) EXPECT_GE(d.text, 0) << "only the caption's glyphs";
}

TEST_F(ButtonTest, HidingOrDisablingClearsTheFlagsAtOnce) {
    Button* b = button({0.5f, 0.5f});
    downGui({640, 360});
    frames();
    ASSERT_EQ(state(*b), "PD");
    // No frame runs before the next check, so the flags must be cleared by the deactivation itself
    // and not by a later scan.
    b->object().setActive(false);
    EXPECT_EQ(state(*b), "--");
    frames();
    EXPECT_EQ(state(*b), "--") << "no scan while hidden";
    b->object().setActive(true);
    EXPECT_EQ(state(*b), "--");
    // The finger has stayed down throughout, so the first scan after showing the button finds an
    // old touch: pressed again, but with no second down-press.
    frames();
    EXPECT_EQ(state(*b), "P-");
    b->setEnabled(false);
    EXPECT_EQ(state(*b), "--");
}

}  // namespace
}  // namespace city

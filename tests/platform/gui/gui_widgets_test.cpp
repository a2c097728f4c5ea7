// Immediate-mode widgets driven through pf::Input: button click rules (one finger and two), repeat
// buttons, toggles, sliders, scroll views and their bars, the GUI matrix, colour, depth and rotation, groups.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/gui/gui_test_util.h"

namespace pf {
namespace {

using guitest::GuiProbe;

class GuiWidgetsTest : public guitest::GuiTest {};

// Covers x from 100 up to 300 and y from 100 up to 180. The far edges do not belong to the rect.
const Rect kButton{100, 100, 200, 80};

// A click needs both press and release inside; where the pointer went in between does not matter.
TEST_F(GuiWidgetsTest, ButtonClicksOnlyWhenPressedAndReleasedInside) {
    struct Case {
        const char* name;
        Vec2 press, release;
        std::vector<Vec2> path;  // moves between press and release
        int clicks;
    };
    const Vec2 in{150, 140}, in2{290, 170}, out{50, 50};
    const Case cases[] = {
        {"inside, inside", in, in2, {}, 1},
        {"inside, released outside", in, out, {}, 0},
        {"outside, released inside", out, in, {}, 0},
        {"inside, out and back, inside", in, in, {out, in2}, 1},
        {"on the far edge (outside)", {300, 140}, {300, 140}, {}, 0},
    };
    for (const Case& c : cases) {
        // A new world for each case, so no finger or pressed button is left over from the one
        // before.
        World fresh{3};
        int clicks = 0;
        std::vector<uint64_t> clickFrames;
        auto* p = fresh.createObject("b")->addComponent<GuiProbe>();
        p->draw = [&](Gui& g) {
            if (g.button(kButton, "Go")) {
                ++clicks;
                clickFrames.push_back(fresh.time().frameCount);
            }
        };
        // The fixture's helpers feed the fixture's world, so this world needs its own conversion
        // from y down to y up. On a screen 720 high, (150, 140) becomes (150, 580).
        auto flip = [](Vec2 v) { return Vec2{v.x, 720 - v.y}; };
        const int f = fresh.input().fingerDown(flip(c.press));
        // Gives the press a frame of its own before anything moves.
        fresh.frame(guitest::kFrame);
        for (Vec2 m : c.path) {
            fresh.input().fingerMove(f, flip(m));
            fresh.frame(guitest::kFrame);
        }
        // Skipped only when the finger never left its place; otherwise the finger is brought to
        // the release point, also after a path that ended elsewhere.
        if (c.release != c.press || !c.path.empty()) fresh.input().fingerMove(f, flip(c.release));
        fresh.frame(guitest::kFrame);
        // The finger goes up between frames, so the next frame is the one that sees the release.
        const uint64_t releaseFrame = fresh.time().frameCount + 1;
        fresh.input().fingerUp(f);
        // The first frame should give the click; the other two show that it is not given again.
        for (int i = 0; i < 3; ++i) fresh.frame(guitest::kFrame);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        if (c.clicks == 1) {
            // The count above is not a fatal check, so the list may be empty here; at() then
            // throws instead of reading past the end.
            EXPECT_EQ(clickFrames.at(0), releaseFrame) << c.name << ": clicks in the release frame";
        }
    }
}

// Each finger holds its own button. The one pressed last is released first, so a GUI that followed
// a single pointer would lose a click or give it to the wrong button.
TEST_F(GuiWidgetsTest, TwoFingersOnTwoButtonsClickEachOnItsOwnRelease) {
    const Rect left{0, 0, 100, 100}, right{200, 0, 100, 100};
    int leftClicks = 0, rightClicks = 0;
    probe("b", [&](Gui& g) {
        leftClicks += g.button(left, "L");
        rightClicks += g.button(right, "R");
    });
    const int a = down({50, 50});
    frames();
    const int b = down({250, 50});
    frames();
    up(b);
    frames();
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(leftClicks, 0) << "the other finger is still down";
    up(a);
    // The second frame shows that the click lasts for one frame only.
    frames(2);
    EXPECT_EQ(leftClicks, 1);
    EXPECT_EQ(rightClicks, 1);
}

// The second finger goes down and up inside the button while the first still holds it, which alone
// would look like a full click.
TEST_F(GuiWidgetsTest, SecondFingerOnAHeldButtonDoesNotClickTwice) {
    int clicks = 0;
    probe("b", [&](Gui& g) { clicks += g.button(kButton, ""); });
    const int a = down({150, 140});
    frames();
    const int b = down({200, 150});
    frames();
    up(b);
    frames();
    EXPECT_EQ(clicks, 0) << "the button belongs to the first finger";
    up(a);
    frames(2);
    EXPECT_EQ(clicks, 1);
}

// The mouse can reach the GUI as a finger or as itself. Either way one press and release has to
// give exactly one click, not none and not one from each route.
TEST_F(GuiWidgetsTest, MouseWorksAsPointerEitherWay) {
    for (bool asFinger : {true, false}) {
        World fresh{3};
        int clicks = 0;
        fresh.createObject("b")->addComponent<GuiProbe>()->draw = [&](Gui& g) {
            clicks += g.button(kButton, "");
        };
        fresh.input().setMouseAsFinger(asFinger);
        fresh.input().mouseMove({150, 720 - 140});
        fresh.input().mouseButton(0, true);
        fresh.frame(guitest::kFrame);
        fresh.input().mouseButton(0, false);
        fresh.frame(guitest::kFrame);
        fresh.frame(guitest::kFrame);
        EXPECT_EQ(clicks, 1) << "mouse as finger: " << asFinger;
    }
}

// The button reports true from the frame after the press, then follows the finger: false while it
// is outside, true again once it is back, false after the release. The six entries are the six
// frames in order.
TEST_F(GuiWidgetsTest, RepeatButtonIsTrueWhileHeldInside) {
    std::vector<bool> seen;
    probe("r", [&](Gui& g) { seen.push_back(g.repeatButton(kButton, "+")); });
    const int f = down({150, 140});
    frames(3);
    move(f, {50, 50});
    frames();
    move(f, {160, 150});
    frames();
    up(f);
    frames();
    const std::vector<bool> expected{false, true, true, false, true, false};
    EXPECT_EQ(seen, expected);
}

// The widget does not store its value: the caller passes it in and keeps what comes back. The two
// states have different textures, so the draw list tells which one was drawn.
TEST_F(GuiWidgetsTest, ToggleFlipsOnClickAndDrawsItsOnState) {
    bool value = false;
    GuiStyle style("check");
    style.normal.background.ptr = std::make_shared<Texture2D>(4, 4);
    style.onNormal.background.ptr = std::make_shared<Texture2D>(8, 8);
    probe("t", [&](Gui& g) { value = g.toggle(kButton, value, "", style); });
    frames();
    // With an empty text and no other fill, the background is the only quad.
    ASSERT_EQ(drawList().size(), 1u);
    EXPECT_EQ(drawList()[0].texture, style.normal.background.ptr);
    // The first round turns the value on and the second turns it off again. In both the press
    // alone leaves it as it was.
    for (bool expected : {true, false}) {
        const int f = down({150, 140});
        frames();
        EXPECT_EQ(value, !expected) << "no change on press";
        up(f);
        frames();
        EXPECT_EQ(value, expected);
    }
    value = true;
    frames();
    EXPECT_EQ(drawList()[0].texture, style.onNormal.background.ptr);
}

// Nothing is pressed, so a value changes only to fit its bounds. The bounds may run downwards: 12
// between 10 and 0 becomes 10. A value that is not a number becomes the first bound.
TEST_F(GuiWidgetsTest, SliderClampsAndKeepsAnUndraggedValue) {
    struct Case {
        float value, lo, hi, expected;
    };
    const Case cases[] = {
        {7.3f, 0, 10, 7.3f}, {-4, 0, 10, 0}, {300, 50, 200, 200}, {3, 1, 20, 3},
        {0.5f, 1, 20, 1},    {5, 10, 0, 5},  {12, 10, 0, 10},     {NAN, 0, 1, 0},
    };
    std::vector<float> got;
    probe("s", [&](Gui& g) {
        // The list is filled in every pass, so clearing it keeps the results of the last one only
        // and the indices match the cases.
        got.clear();
        for (const Case& c : cases) got.push_back(g.horizontalSlider({10, 10, 212, 20}, c.value, c.lo, c.hi));
    });
    frames();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], cases[i].expected)
            << cases[i].value << " in " << cases[i].lo << ".." << cases[i].hi;
}

TEST_F(GuiWidgetsTest, DraggedSliderFollowsThePointerAlongItsTravel) {
    // Track 212 px with a 12 px thumb: 200 px of travel starting 6 px in.
    float value = 0, reversed = 0, vertical = 0;
    // Each value goes back in on the next pass, so these variables are the only place where it is
    // kept.
    probe("s", [&](Gui& g) {
        value = g.horizontalSlider({100, 100, 212, 20}, value, 0, 10);
        reversed = g.horizontalSlider({100, 200, 212, 20}, reversed, 10, 0);
        vertical = g.verticalSlider({500, 100, 20, 212}, vertical, 0, 100);
    });
    int f = down({156, 110});
    frames(2);
    // The travel runs from x = 106 to 306. The press at 156 is 50 px along it, a quarter, which is
    // 2.5 of 10; the move to 256 below makes it three quarters.
    EXPECT_NEAR(value, 2.5f, 1e-4);
    move(f, {256, 110});
    frames();
    EXPECT_NEAR(value, 7.5f, 1e-4);
    move(f, {900, 400});  // far outside: the drag goes on, clamped
    frames();
    EXPECT_FLOAT_EQ(value, 10);
    up(f);
    frames(2);
    EXPECT_FLOAT_EQ(value, 10) << "released: unchanged";
    f = down({156, 210});
    frames(2);
    up(f);
    // Same place on the track, a quarter along, but counted down from 10, hence 7.5. Lifting the
    // finger takes effect in the next frame, so the variable still holds the dragged value.
    EXPECT_NEAR(reversed, 7.5f, 1e-4) << "the first bound sits at the left";
    frames();
    f = down({510, 256});
    frames(2);
    up(f);
    frames();
    // y = 256 is 150 px into the 200 px of travel, so three quarters of the way down.
    EXPECT_NEAR(vertical, 75, 1e-3) << "top value at the top";
}

TEST_F(GuiWidgetsTest, ScrollViewClipsAndOffsetsItsContent) {
    // 200x200 view over 180x400 content: a vertical bar only (12 px), so the inner area is 188x200.
    Vec2 scroll{0, 50};
    probe("sv", [&](Gui& g) {
        scroll = g.beginScrollView({10, 10, 200, 200}, scroll, {0, 0, 180, 400});
        g.drawTexture({0, 0, 100, 100}, std::make_shared<Texture2D>(2, 2));
        g.drawTexture({0, 300, 100, 100}, std::make_shared<Texture2D>(2, 2));  // below the visible part
        g.endScrollView();
        g.drawTexture({0, 0, 5, 5}, std::make_shared<Texture2D>(2, 2));  // after: not clipped, not offset
    });
    // The first picture lands at y = 10 - 50 = -40 and reaches to 60, so the view's top at 10
    // leaves 50 of its 100 px. The second lands at 260, below the view's end at 210, and is
    // dropped whole.
    frames();
    // Leaves out the quads without a texture. The pointers lead into the draw list itself, so no
    // frame may run while they are in use.
    std::vector<const GuiDrawCommand*> textured;
    for (const auto& c : drawList())
        if (c.texture) textured.push_back(&c);
    ASSERT_EQ(textured.size(), 2u) << "the second picture lies outside the clip";
    const GuiDrawCommand& top = *textured[0];
    EXPECT_EQ(top.rect, (Rect{10, 10, 100, 50})) << "moved up by 50 and cut at the view's top";
    EXPECT_NEAR(top.uv.y, 0, 1e-6);
    // Texture coordinates count from the bottom, so cutting the upper half leaves y at 0 and
    // halves the height.
    EXPECT_NEAR(top.uv.height, 0.5f, 1e-6) << "the lower half of the picture stays";
    EXPECT_EQ(top.clip, (Rect{10, 10, 188, 200}));
    EXPECT_EQ(textured[1]->rect, (Rect{0, 0, 5, 5}));
}

// The content is 400 high in a view of 200, so the scroll runs from 0 to 200. The button takes up
// the first 40 px of content; the rest of the view is free to be dragged.
TEST_F(GuiWidgetsTest, ScrollViewDragsAndWheelsWithinItsContent) {
    Vec2 scroll;
    int clicks = 0;
    probe("sv", [&](Gui& g) {
        scroll = g.beginScrollView({10, 10, 200, 200}, scroll, {0, 0, 180, 400});
        clicks += g.button({0, 0, 180, 40}, "inside");
        g.endScrollView();
    });
    // Below the button, which ends at y = 50, so this press belongs to the view.
    int f = down({100, 150});
    frames();
    move(f, {100, 100});
    frames();
    EXPECT_FLOAT_EQ(scroll.y, 50) << "content follows the finger up";
    move(f, {100, -500});
    frames();
    EXPECT_FLOAT_EQ(scroll.y, 200) << "clamped to content height less the view";
    up(f);
    frames();
    input().mouseMove({100, screenHeight() - 100});
    input().wheel(3);  // away from the user: back towards the top
    frames();
    // Three steps of the wheel moved the content by 60 px, from 200 back to 140.
    EXPECT_FLOAT_EQ(scroll.y, 140);
    input().mouseMove({400, screenHeight() - 100});
    input().wheel(3);
    frames();
    EXPECT_FLOAT_EQ(scroll.y, 140) << "the wheel only scrolls the view under the mouse";
    EXPECT_EQ(clicks, 0);

    // A button inside wins the press over the view's drag.
    scroll = {};
    frames();
    // With the scroll back at 0 the button covers y from 10 to 50 on screen, so this press is on
    // it.
    f = down({50, 20});
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(scroll.y, 0);
}

TEST_F(GuiWidgetsTest, ScrollBarThumbsDragTheContentInProportionAndClamp) {
    // A 200x200 view over content twice its size along one axis: one bar, 12 px thick, 200 px long, with
    // a 100 px thumb that travels 100 px over the 200 px of scroll.
    struct Case {
        const char* name;
        bool vertical;
    };
    for (const Case c : {Case{"vertical", true}, Case{"horizontal", false}}) {
        SCOPED_TRACE(c.name);
        Vec2 scroll;
        int clicks = 0;
        const Rect content = c.vertical ? Rect{0, 0, 180, 400} : Rect{0, 0, 400, 180};
        GuiProbe* view = probe("sv", [&](Gui& g) {
            scroll = g.beginScrollView({10, 10, 200, 200}, scroll, content);
            clicks += g.button({0, 0, 180, 180}, "content");
            g.endScrollView();
        });
        // `along` pixels down (or across) the bar, in its middle the other way.
        auto onBar = [&](float along) { return c.vertical ? Vec2{204, 10 + along} : Vec2{10 + along, 204}; };
        auto pos = [&] { return c.vertical ? scroll.y : scroll.x; };
        frames();
        const int f = down(onBar(20));  // 20 px into the thumb
        frames();
        move(f, onBar(70));
        frames();
        EXPECT_FLOAT_EQ(pos(), 100) << "50 px of thumb is half the content's extra size";
        move(f, onBar(500));
        // The thumb was taken 20 px from its start, and that distance is kept: a pointer at 70
        // puts the thumb at 50, half of its 100 px of travel, which is 100 px of scroll. A pointer
        // at 500 is held at the end.
        frames();
        EXPECT_FLOAT_EQ(pos(), 200) << "clamped to the content";
        move(f, onBar(45));
        frames();
        // 45 less the 20 px of the grip puts the thumb at 25, a quarter of its travel. On screen
        // that is 10 + 25 = 35, where the rect below expects it.
        EXPECT_FLOAT_EQ(pos(), 50) << "the thumb stays where it was taken, however far the pointer went";
        const Rect thumb = c.vertical ? Rect{198, 35, 12, 100} : Rect{35, 198, 100, 12};
        bool drawn = false;
        for (const GuiDrawCommand& d : drawList()) drawn = drawn || d.rect == thumb;
        EXPECT_TRUE(drawn) << "the thumb is drawn where the scroll puts it";
        up(f);
        frames(2);
        EXPECT_FLOAT_EQ(pos(), 50);
        EXPECT_EQ(c.vertical ? scroll.x : scroll.y, 0);
        EXPECT_EQ(clicks, 0) << "the bar's press is not the content's";
        // The next round places its view on the same spot in the same world, so this one has to go
        // first.
        world.destroy(&view->object());
        frames();
    }
}

TEST_F(GuiWidgetsTest, APressOnAScrollBarTrackPagesOnceTowardIt) {
    // 200 px of view over 1000 of content: a 40 px thumb over 160 px of travel for 800 px of scroll.
    Vec2 scroll;
    probe("sv", [&](Gui& g) {
        scroll = g.beginScrollView({10, 10, 200, 200}, scroll, {0, 0, 180, 1000});
        g.endScrollView();
    });
    frames();
    // Holds for three frames to catch a page that repeats. A zero moveTo stands for no move, so a
    // move to the origin cannot be asked for.
    auto press = [&](float y, Vec2 moveTo = {}) {
        const int f = down({204, y});
        frames(3);  // held: one page only
        if (moveTo != Vec2{}) {
            move(f, moveTo);
            frames();
        }
        up(f);
        frames();
    };
    // The thumb covers y from 10 to 50, so 150 is on the track below it. After the page the thumb
    // covers 50 to 90, which leaves 150 on the track for the next press too.
    press(150);
    EXPECT_FLOAT_EQ(scroll.y, 200) << "one view down";
    press(150, {204, 30});
    EXPECT_FLOAT_EQ(scroll.y, 400) << "a paging press does not drag";
    press(20);
    EXPECT_FLOAT_EQ(scroll.y, 200) << "above the thumb: one view up";
    // From 200 the first three presses go to 400, 600 and 800. The thumb then covers 170 to 210,
    // so the last two land on it and leave the scroll where it is.
    for (int i = 0; i < 5; ++i) press(205);
    EXPECT_FLOAT_EQ(scroll.y, 800) << "clamped at the end";
}

// A 1280 x 720 layout on a 640 x 360 screen is drawn at half size, so the button covers x from 500
// to 600 and y from 300 to 350.
TEST_F(GuiWidgetsTest, MatrixScalesAReferenceLayoutAndItsHitTests) {
    setScreen(640, 360);
    frames();
    int clicks = 0;
    probe("m", [&](Gui& g) {
        g.scaleToReference(1280, 720);
        clicks += g.button({1000, 600, 200, 100}, "Back");
    });
    struct Case {
        Vec2 at;  // screen GUI pixels
        int clicks;
    };
    // The third point lies inside the button as the layout states it but not as it is drawn; the
    // fourth is 5 px left of the drawn edge. Hits therefore have to go through the matrix.
    const Case cases[] = {{{550, 325}, 1}, {{505, 345}, 1}, {{1100, 650}, 0}, {{495, 325}, 0}};
    for (const Case& c : cases) {
        clicks = 0;
        const int f = down(c.at);
        frames();
        up(f);
        frames();
        EXPECT_EQ(clicks, c.clicks) << c.at.x << "," << c.at.y;
    }
    ASSERT_FALSE(drawList().empty());
    const GuiDrawCommand& bg = drawList()[0];
    // The draw list keeps the rect in layout units and the matrix next to it. Only after
    // multiplying the corners, 0 for the top left and 2 for the bottom right, do screen positions
    // come out.
    EXPECT_EQ(bg.rect, (Rect{1000, 600, 200, 100}));
    const Vec3 tl = bg.transform.multiplyPoint3x4({bg.corners[0].x, bg.corners[0].y, 0});
    const Vec3 br = bg.transform.multiplyPoint3x4({bg.corners[2].x, bg.corners[2].y, 0});
    EXPECT_NEAR(tl.x, 500, 1e-3);
    EXPECT_NEAR(tl.y, 300, 1e-3);
    EXPECT_NEAR(br.x, 600, 1e-3);
    EXPECT_NEAR(br.y, 350, 1e-3);
}

TEST_F(GuiWidgetsTest, RotateAroundPivotTurnsClockwiseOnScreenAndHitsFollow) {
    int clicks = 0;
    Mat4 restored;
    probe("r", [&](Gui& g) {
        // The matrix applies to whatever is drawn after it is set, so it is saved here and put
        // back by hand.
        const Mat4 saved = g.matrix();
        g.rotateAroundPivot(90, {100, 100});
        clicks += g.button({100, 100, 100, 20}, "");  // now covers x 80..100, y 100..200 on screen
        g.setMatrix(saved);
        restored = g.matrix();
    });
    frames();
    const GuiDrawCommand& c = drawList().at(0);
    // The button's top right corner lies 100 px to the right of the pivot; a quarter turn
    // clockwise, with y down, puts it 100 px below.
    const Vec3 p = c.transform.multiplyPoint3x4({200, 100, 0});
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 200, 1e-3);
    EXPECT_EQ(restored, Mat4::identity());
    int f = down({90, 180});
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 1);
    f = down({150, 110});  // where it was before turning
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 1);
}

// The GUI colour is multiplied into both textures and fills: a fill of 0.4 green under 0.5 gives
// 0.2. It does not carry over to the component that comes after.
TEST_F(GuiWidgetsTest, ColourTintsTexturesAndFillsAndResetsPerComponent) {
    auto tex = std::make_shared<Texture2D>(2, 2);
    probe("a", [&](Gui& g) {
        g.setColor({1, 0.5f, 1, 0.5f});
        g.drawTexture({0, 0, 10, 10}, tex);
        GuiStyle fill("fill");
        fill.backgroundColor = {0.2f, 0.4f, 1, 1};
        g.box({0, 0, 10, 10}, "", fill);
    });
    probe("b", [&](Gui& g) { g.drawTexture({0, 0, 10, 10}, tex); });
    frames();
    ASSERT_EQ(drawList().size(), 3u);
    EXPECT_EQ(drawList()[0].color, (Color{1, 0.5f, 1, 0.5f}));
    EXPECT_EQ(drawList()[1].color, (Color{0.2f, 0.2f, 1, 0.5f}));
    EXPECT_EQ(drawList()[2].color, Color::white()) << "the next component starts with white";
}

// The first component would lie beneath the second by order of creation; its depth of -1 turns
// that round for drawing and for presses alike.
TEST_F(GuiWidgetsTest, LowerDepthDrawsOnTopAndTakesThePress) {
    auto red = std::make_shared<Texture2D>(1, 1), green = std::make_shared<Texture2D>(1, 1);
    int aClicks = 0, bClicks = 0;
    bool setOnce = false;
    probe("a", [&](Gui& g) {
        if (!setOnce) g.setDepth(-1);  // kept by the component in later passes
        setOnce = true;
        g.drawTexture(kButton, red);
        aClicks += g.button(kButton, "");
    });
    probe("b", [&](Gui& g) {
        g.drawTexture(kButton, green);
        bClicks += g.button(kButton, "");
    });
    // The depth is set in the first pass only, so the second frame shows whether the component has
    // kept it.
    frames(2);
    std::vector<std::shared_ptr<const Texture>> order;
    // The buttons add quads of their own, so only the two marker textures are compared.
    for (const auto& c : drawList())
        if (c.texture == red || c.texture == green) order.push_back(c.texture);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], green) << "depth 0 under depth -1";
    EXPECT_EQ(order[1], red);
    EXPECT_LT(drawList().back().depth, 0);
    const int f = down({150, 140});
    frames();
    up(f);
    frames();
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 0);
}

// Two buttons share one rect. The one drawn last lies on top and takes the press alone, so the
// first must not count a click as well.
TEST_F(GuiWidgetsTest, LaterWidgetWinsAnOverlapAtEqualDepth) {
    int first = 0, second = 0;
    probe("p", [&](Gui& g) {
        first += g.button(kButton, "");
        second += g.button(kButton, "");
    });
    const int f = down({150, 140});
    frames();
    up(f);
    frames();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(GuiWidgetsTest, GroupsOffsetAndClipTheirContents) {
    int clicks = 0;
    probe("g", [&](Gui& g) {
        g.beginGroup({100, 100, 50, 50});
        g.drawTexture({10, 10, 100, 10}, std::make_shared<Texture2D>(2, 2));
        clicks += g.button({0, 0, 200, 200}, "");
        g.endGroup();
    });
    frames();
    const GuiDrawCommand& c = drawList().at(0);
    // The picture starts 10 px into the group, at 110, and the group ends at 150, so 40 of its 100
    // px stay and the texture width is cut to 0.4.
    EXPECT_EQ(c.rect, (Rect{110, 110, 40, 10}));
    EXPECT_NEAR(c.uv.width, 0.4f, 1e-6);
    int f = down({300, 120});  // inside the button's rect but outside the group
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 0);
    // Inside both the group and the button, so this one counts.
    f = down({120, 120});
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 1);
}

// The moved rect comes back from the call and is passed in again on the next pass. A drag of 30 px
// each way moves the window by as much and leaves its size alone.
TEST_F(GuiWidgetsTest, WindowDragsByItsBackgroundAndRunsItsContents) {
    Rect win{100, 100, 200, 150};
    int ran = 0;
    probe("w", [&](Gui& g) {
        win = g.window(
            7, win, [&](int id) { ran += id == 7; }, "Title");
    });
    const int f = down({150, 200});
    frames();
    move(f, {180, 230});
    frames();
    up(f);
    frames();
    EXPECT_EQ(win, (Rect{130, 130, 200, 150}));
    // The contents ran once in each of the three frames, with the window's own id.
    EXPECT_EQ(ran, 3);
}

// The first component opens a group and never closes it. The system has to close it before the
// next component draws, or that one's 100 px picture would be cut to 10.
TEST_F(GuiWidgetsTest, UnbalancedGroupsAreClosedWithALogLine) {
    LogCapture cap;
    probe("bad", [&](Gui& g) { g.beginGroup({0, 0, 10, 10}); });
    probe("next", [&](Gui& g) { g.drawTexture({0, 0, 100, 100}, std::make_shared<Texture2D>(1, 1)); });
    frames();
    EXPECT_TRUE(cap.contains("not ended"));
    EXPECT_EQ(drawList().back().rect, (Rect{0, 0, 100, 100})) << "the next component is not clipped by it";
}

}  // namespace
}  // namespace pf

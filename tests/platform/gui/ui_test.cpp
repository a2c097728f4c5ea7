// The retained UI: placement by anchors, pointer-down and pointer-up pairing, release outside,
// deactivation while pressed, buttons (listeners, interactable, messages), image fills, drawing after
// the immediate-mode widgets.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/gui/gui_test_util.h"

namespace pf {
namespace {

// Records the pointer events its object gets.
class PointerLog : public Component, public PointerHandler {
    PF_COMPONENT(PointerLog)
  public:
    std::vector<std::string> events;
    // Whole events are kept here because the strings leave out which element was pressed and which
    // lay under the pointer at release.
    std::vector<PointerEvent> ups;
    static void reflect(TypeBuilder<PointerLog>&) {}
    void onPointerDown(const PointerEvent& e) override {
        events.push_back("down " + std::to_string(e.pointerId));
    }
    void onPointerUp(const PointerEvent& e) override {
        // A canceled press arrives through the same handler as a real release; only the flag tells
        // them apart, so the log gives it its own word.
        events.push_back(std::string(e.canceled ? "cancel " : "up ") + std::to_string(e.pointerId));
        ups.push_back(e);
    }
};

class Receiver : public Component {
    PF_COMPONENT(Receiver)
  public:
    int pressed = 0;
    // The name given here is the one a button message uses to reach the method, as
    // ButtonClickRules does.
    static void reflect(TypeBuilder<Receiver>& t) { t.op("OnMenuButton", &Receiver::onMenuButton); }
    void onMenuButton() { ++pressed; }
};

class UiTest : public guitest::GuiTest {
  protected:
    // The base set-up runs first, since the world is used right after it. Both component types are
    // registered before a test adds one.
    void SetUp() override {
        GuiTest::SetUp();
        registerComponent<PointerLog>();
        registerComponent<Receiver>();
        canvas = world.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    // An image at a screen rect given in GUI pixels (top-left origin), anchored at the bottom-left.
    Object* element(const std::string& name, Rect gui, Object* parent = nullptr) {
        Object* o = world.createObject(name, &(parent ? parent : canvas)->transform());
        auto* rt = o->addComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        // Flips y from top-left to bottom-left: GUI rect {100, 100, 200, 200} has yMax 300, so it
        // is placed at y 420. The 720 is the screen height, so with a parent the numbers are
        // screen ones only if that parent fills the screen.
        rt->anchoredPosition = {gui.x, 720 - gui.yMax()};
        // Both anchors are the same point, so they add no size of their own and sizeDelta is the
        // full size.
        rt->sizeDelta = gui.size();
        o->addComponent<UiImage>();
        return o;
    }
    // Frames run between press and release, so the UI handles the down before the up arrives. A
    // full tap on a PointerLog therefore adds two events.
    void tap(Vec2 at) {
        const int f = down(at);
        frames();
        up(f);
        frames();
    }
    // The pointers refer to commands inside the current draw list, so tests call this again after
    // running more frames instead of keeping an old result.
    std::vector<const GuiDrawCommand*> retained() {
        std::vector<const GuiDrawCommand*> out;
        for (const auto& c : drawList())
            if (c.retained) out.push_back(&c);
        return out;
    }
    Object* canvas = nullptr;
};

TEST_F(UiTest, AnchorsOffsetsAndPivotPlaceElements) {
    struct Case {
        Vec2 anchorMin, anchorMax, pivot, anchored, size;
        Rect expected;  // canvas pixels, bottom-left origin
    };
    // The rect is the anchor span plus size, set so that its pivot lies at the anchor point plus
    // the anchored position. Last case: the span is 1280 wide and 0 high, so the size is 1240 x
    // 30; the pivot is at (640, 20), which puts the left edge at 640 - 620 = 20. Second case: the
    // pivot is the top-right corner at (1270, 710), so the rect starts at (1170, 660).
    const Case cases[] = {
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1280, 720}},
        {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {1170, 660, 100, 50}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {540, 310, 200, 100}},
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-40, 30}, {20, 20, 1240, 30}},
    };
    for (const Case& c : cases) {
        Object* o = world.createObject("e", &canvas->transform());
        auto* rt = o->addComponent<RectTransform>();
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.anchored;
        rt->sizeDelta = c.size;
        // placeIn gives the answer from a parent rect alone, before a frame has run; the layout
        // pass below must reach the same rect.
        EXPECT_EQ(rt->placeIn({0, 0, 1280, 720}), c.expected);
        frames();
        EXPECT_TRUE(rt->laidOut());
        EXPECT_EQ(rt->laidRect(), c.expected);
    }
    // A child stretched with offsets inside a parent.
    Object* parent = element("panel", {100, 100, 400, 200});
    Object* child = world.createObject("inner", &parent->transform());
    auto* rt = child->addComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // Offsets are measured from the two anchor corners to the rect's own corners. The panel's
    // bottom-left is (100, 420), so the inner rect starts at (110, 425) and measures 400 - 20 by
    // 200 - 10.
    rt->setOffsets({10, 5}, {-10, -5});
    EXPECT_EQ(rt->offsetMin(), (Vec2{10, 5}));
    EXPECT_EQ(rt->offsetMax(), (Vec2{-10, -5}));
    child->addComponent<UiImage>();
    frames();
    EXPECT_EQ(rt->laidRect(), (Rect{110, 425, 380, 190}));
    const auto quads = retained();
    // The panel and the inner image are the two quads, parent first. The objects made in the loop
    // carry no graphic and add none. The inner top edge is 425 + 190 = 615 from the bottom, which
    // is 105 in GUI pixels.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1]->rect, (Rect{110, 105, 380, 190})) << "in GUI pixels";
}

TEST_F(UiTest, DownGoesToTheTopmostAndUpToWhoeverGotTheDown) {
    Object* back = element("back", {100, 100, 200, 200});
    Object* front = element("front", {150, 150, 200, 200});  // later sibling: on top
    auto* backLog = back->addComponent<PointerLog>();
    auto* frontLog = front->addComponent<PointerLog>();

    tap({200, 200});  // the overlap
    EXPECT_EQ(frontLog->events, (std::vector<std::string>{"down 0", "up 0"}));
    EXPECT_TRUE(backLog->events.empty());
    ASSERT_EQ(frontLog->ups.size(), 1u);
    EXPECT_EQ(frontLog->ups[0].current.get(), front);

    tap({120, 120});  // only the back one
    EXPECT_EQ(backLog->events, (std::vector<std::string>{"down 0", "up 0"}));

    // Released outside: still the pressed element, and nothing under the pointer.
    frontLog->events.clear();
    // Cleared along with the strings, so ups[0] below is the release of this press and not the one
    // from the first tap.
    frontLog->ups.clear();
    const int f = down({300, 300});
    frames();
    // This point is outside both elements. The up must still go to the element that took the down,
    // with current empty and pressed set.
    move(f, {900, 600});
    frames();
    up(f);
    frames();
    EXPECT_EQ(frontLog->events, (std::vector<std::string>{"down 0", "up 0"}));
    EXPECT_FALSE(frontLog->ups[0].current);
    EXPECT_EQ(frontLog->ups[0].pressed.get(), front);
    // The pairing must be dropped on release even though the pointer ended elsewhere.
    EXPECT_EQ(gui().ui().pressedCount(), 0u);
}

TEST_F(UiTest, FingersArePairedOneByOne) {
    Object* a = element("a", {0, 0, 100, 100});
    Object* b = element("b", {200, 0, 100, 100});
    auto* la = a->addComponent<PointerLog>();
    auto* lb = b->addComponent<PointerLog>();
    const int f0 = down({50, 50});
    frames();
    const int f1 = down({250, 50});
    frames();
    // The first finger is lifted while the second is still down, so a UI that kept a single
    // pressed element would send this up to the wrong one.
    up(f0);
    frames();
    up(f1);
    frames();
    EXPECT_EQ(la->events, (std::vector<std::string>{"down 0", "up 0"}));
    EXPECT_EQ(lb->events, (std::vector<std::string>{"down 1", "up 1"}));
    EXPECT_EQ(f1, 1);
}

TEST_F(UiTest, DeactivatingAPressedElementSendsUpAtOnce) {
    Object* panel =
        element("panel", {0, 0, 1280, 720});  // full screen, so the child's numbers are screen ones
    Object* item = element("item", {10, 10, 100, 100}, panel);
    auto* log = item->addComponent<PointerLog>();
    const int f = down({50, 50});
    frames();
    ASSERT_EQ(log->events, (std::vector<std::string>{"down 0"}));
    panel->setActive(false);  // an ancestor: the pressed one goes inactive too
    // No frame runs between the deactivation and this check, so the cancel has to be sent from
    // within setActive.
    EXPECT_EQ(log->events, (std::vector<std::string>{"down 0", "cancel 0"}));
    // The finger really lifts only now. The press was already ended by the cancel, so this release
    // has no partner, and making the panel active again must not bring it back.
    up(f);
    frames(2);
    EXPECT_EQ(log->events.size(), 2u) << "no second up";
    panel->setActive(true);
    frames();
    EXPECT_EQ(log->events.size(), 2u);
}

TEST_F(UiTest, HiddenOrNonTargetGraphicsDoNotTakePointers) {
    Object* back = element("back", {100, 100, 200, 200});
    Object* cover = element("cover", {100, 100, 200, 200});
    auto* log = back->addComponent<PointerLog>();
    // The cover has the same rect as the back element and is a later sibling, so it is asked
    // first. Each tap that gets through adds a down and an up, taking the count from 0 to 2 to 4.
    cover->getComponent<UiImage>()->raycastTarget = false;
    tap({150, 150});
    EXPECT_EQ(log->events.size(), 2u) << "a cover that is no target lets the press through";
    cover->getComponent<UiImage>()->raycastTarget = true;
    tap({150, 150});
    EXPECT_EQ(log->events.size(), 2u) << "a target without handler blocks what lies under it";
    cover->getComponent<UiImage>()->setEnabled(false);
    tap({150, 150});
    EXPECT_EQ(log->events.size(), 4u);
}

TEST_F(UiTest, ButtonClickRules) {
    Object* o = element("button", {100, 100, 200, 80});
    Object* label = world.createObject("label", &o->transform());
    label->addComponent<RectTransform>()->fillParent();
    label->addComponent<UiText>()->text = "Play";  // on top of the image; the press still reaches the button
    auto* button = o->addComponent<UiButton>();
    int clicks = 0;
    // The two listeners add different amounts, so 11 shows that each ran exactly once; 1 or 10
    // would mean that one was missed.
    button->addListener([&] { ++clicks; });
    button->addListener([&] { clicks += 10; });

    tap({150, 140});
    EXPECT_EQ(clicks, 11);

    const int f = down({150, 140});
    frames();
    EXPECT_TRUE(button->pressed());
    // The button covers x 100 to 300 and y 100 to 180 in GUI pixels, so (600, 600) is well
    // outside. A click needs both press and release on the button, and the next block tests the
    // opposite order.
    move(f, {600, 600});
    frames();
    up(f);
    frames();
    EXPECT_EQ(clicks, 11) << "released outside";

    const int g = down({600, 600});
    frames();
    move(g, {150, 140});
    frames();
    up(g);
    frames();
    EXPECT_EQ(clicks, 11) << "pressed outside";

    button->interactable = false;
    tap({150, 140});
    EXPECT_EQ(clicks, 11) << "not interactable";
    button->interactable = true;

    button->removeAllListeners();
    tap({150, 140});
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(button->listenerCount(), 0u);

    auto* receiver = world.createObject("menu")->addComponent<Receiver>();
    // Messages are kept apart from listeners: the listener list is empty here, yet the click still
    // calls the named operation on the target object.
    button->onClickMessages.push_back({Ref<Object>(&receiver->object()), "OnMenuButton"});
    tap({150, 140});
    EXPECT_EQ(receiver->pressed, 1);
}

TEST_F(UiTest, ImageFillAmountCutsTheImage) {
    Object* o = element("bar", {100, 100, 200, 40});
    auto* img = o->getComponent<UiImage>();
    img->sprite = Sprite::create(std::make_shared<Texture2D>(64, 16));
    img->type = ImageType::Filled;
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        Rect rect;  // GUI pixels
        Rect uv;
    };
    // Position and uv are cut by the same share, so the picture is cropped and not squeezed.
    // Horizontal from the right at 0.25: 50 of 200 pixels stay, starting at 100 + 150 = 250, with
    // u from 0.75. Vertical from the bottom keeps the lower 20 pixels, GUI y 120, and v 0 to 0.5,
    // as v grows upwards.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.25f, {100, 100, 50, 40}, {0, 0, 0.25f, 1}},
        {FillMethod::Horizontal, 1, 0.25f, {250, 100, 50, 40}, {0.75f, 0, 0.25f, 1}},
        {FillMethod::Vertical, 0, 0.5f, {100, 120, 200, 20}, {0, 0, 1, 0.5f}},  // from the bottom
        {FillMethod::Vertical, 1, 0.5f, {100, 100, 200, 20}, {0, 0.5f, 1, 0.5f}},
        {FillMethod::Horizontal, 0, 1.5f, {100, 100, 200, 40}, {0, 0, 1, 1}},  // clamped to 1
    };
    for (const Case& c : cases) {
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->setFillAmount(c.amount);
        frames();
        const auto q = retained();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]->rect, c.rect) << c.amount;
        EXPECT_NEAR(q[0]->uv.x, c.uv.x, 1e-6);
        EXPECT_NEAR(q[0]->uv.y, c.uv.y, 1e-6);
        EXPECT_NEAR(q[0]->uv.width, c.uv.width, 1e-6);
        EXPECT_NEAR(q[0]->uv.height, c.uv.height, 1e-6);
        EXPECT_EQ(q[0]->texture, img->sprite.texture.ptr);
    }
    // Below zero the amount is clamped to 0, and an empty fill emits no quad at all instead of one
    // with zero width.
    img->setFillAmount(-1);
    EXPECT_FLOAT_EQ(img->fillAmount(), 0);
    frames();
    EXPECT_TRUE(retained().empty());
}

TEST_F(UiTest, RadialFillCoversItsShareOfTheImage) {
    Object* o = element("dial", {100, 100, 100, 100});
    auto* img = o->getComponent<UiImage>();
    img->type = ImageType::Filled;
    img->fillMethod = FillMethod::Radial360;
    // Shoelace formula over the four corners in order. The sign depends on the winding, which does
    // not matter here, so the absolute value is taken.
    auto area = [](const GuiDrawCommand& c) {
        float a = 0;
        for (int i = 0; i < 4; ++i) {
            const Vec2 p = c.corners[i], q = c.corners[(i + 1) % 4];
            a += p.x * q.y - q.x * p.y;
        }
        return std::fabs(a) * 0.5f;
    };
    // The fill sweeps an angle, not an area: compare with the part of a grid inside the swept angle
    // (from the bottom, clockwise as seen on screen).
    auto sweptArea = [](float f) {
        // Each of the 400 x 400 cells stands for 0.0625 square pixels of the 100 x 100 image, and
        // counts if its centre lies in the sweep.
        const int n = 400;
        int inside = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const float x = (i + 0.5f) / n - 0.5f, yUp = 0.5f - (j + 0.5f) / n;
                float deg = std::atan2(yUp, x) * 180.0f / 3.14159265f;   // counter-clockwise from +x
                // Adding 720 keeps the argument of fmod positive. A point straight left of the
                // centre has deg 180 and gives 90; one towards the lower left has deg -135 and
                // gives 45, so both follow the bottom in clockwise order.
                float along = std::fmod(270.0f - deg + 720.0f, 360.0f);  // clockwise from the bottom
                inside += along < f * 360.0f;
            }
        return inside * (100.0f * 100.0f) / (n * n);
    };
    for (float f : {0.1f, 0.25f, 0.4f, 0.5f, 0.8f, 1.0f}) {
        img->setFillAmount(f);
        frames();
        float total = 0;
        // The fill may come as several quads, so their areas are summed. At 0.1 the sweep is 36
        // degrees and covers about 908 square pixels, not 1000, which is why the amount times the
        // area would be a wrong yardstick.
        for (const auto* c : retained()) total += area(*c);
        EXPECT_NEAR(total, sweptArea(f), 30.0f) << f;
    }
    // From the bottom, clockwise: a quarter is the lower-left quadrant (GUI y grows downwards).
    img->setFillAmount(0.25f);
    img->fillOrigin = 0;
    frames();
    for (const auto* c : retained())
        for (Vec2 p : c->corners) {
            // The centre of the dial is (150, 150), so the lower-left quadrant has x up to 150 and
            // y from 150. The small margin absorbs float rounding.
            EXPECT_LE(p.x, 150.001f);
            EXPECT_GE(p.y, 149.999f);
        }
}

TEST_F(UiTest, RetainedUiDrawsAfterTheWidgets) {
    element("img", {0, 0, 50, 50});
    probe("imgui", [&](Gui& g) { g.box({0, 0, 10, 10}); });
    frames();
    // How many commands the box takes is left open; the test looks at the two ends of the list.
    ASSERT_GE(drawList().size(), 2u);
    EXPECT_FALSE(drawList().front().retained);
    EXPECT_TRUE(drawList().back().retained);
}

TEST_F(UiTest, RotatedElementTurnsAboutItsPivotAndHitsFollow) {
    Object* needle = element("needle", {600, 340, 100, 20});
    auto* rt = needle->getComponent<RectTransform>();
    rt->pivot = {0, 0.5f};
    // Moving the pivot to the middle of the left edge needs a new position to keep the rect in
    // place: 360 from the bottom plus half the height of 20. After a quarter turn the needle
    // covers about x 590 to 610 and y 250 to 350 in GUI pixels, so the first tap misses and the
    // second hits.
    rt->anchoredPosition = {600, 370};  // pivot at the left end, screen y 370 from the bottom
    needle->transform().setLocalEulerAngles({0, 0, 90});
    auto* log = needle->addComponent<PointerLog>();
    frames();
    tap({650, 350});  // where it lay before turning
    EXPECT_TRUE(log->events.empty());
    tap({600, 300});  // 50 px up from the pivot, in GUI pixels
    EXPECT_EQ(log->events.size(), 2u);
}

// The canvases the UI lists: by sorting order, then in scene order, through every change to the scene.
TEST_F(UiTest, CanvasesDrawBySortingOrderThenSceneOrderAsTheSceneChanges) {
    std::vector<Object*> made;
    // Each image's red is its index in made plus one, over 16, so the colour must be set before
    // the push_back. Sixteenths are exact in a float, which lets order() compare with ==.
    auto make = [&](const std::string& name, int sorting, Object* parent) {
        Object* o = world.createObject(name, parent ? &parent->transform() : nullptr);
        o->addComponent<Canvas>()->sortingOrder = sorting;
        // A graphic on the canvas object itself draws first of that canvas; its red channel names it.
        o->addComponent<UiImage>()->color = Color(static_cast<float>(made.size() + 1) / 16.f, 0, 0, 1);
        made.push_back(o);
        return o;
    };
    // Runs frames first so that scene changes take effect, then spells the draw order in object
    // names. Destroyed objects keep their slot in made, so the other indices do not shift; a name
    // is read only when a drawn command has that colour.
    auto order = [&] {
        frames();
        std::string out;
        for (const GuiDrawCommand* c : retained())
            for (size_t i = 0; i < made.size(); ++i)
                if (c->color.r == static_cast<float>(i + 1) / 16.f) out += made[i]->name();
        return out;
    };
    Object* a = make("A", 0, nullptr);
    Object* b = make("B", 0, a);  // nested: drawn on its own, after its parent in scene order
    Object* c = make("C", -1, nullptr);
    Object* d = make("D", 0, nullptr);
    EXPECT_EQ(order(), "CABD");
    d->transform().setAsFirstSibling();
    EXPECT_EQ(order(), "CDAB");
    c->getComponent<Canvas>()->sortingOrder = 5;
    EXPECT_EQ(order(), "DABC");
    a->setActive(false);  // its nested canvas goes with it
    EXPECT_EQ(order(), "DC");
    a->setActive(true);
    // With its own canvas disabled, B's image vanishes; it does not fall back to the canvas of its
    // parent A.
    b->getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(order(), "DAC");
    b->transform().setParent(&d->transform());
    b->getComponent<Canvas>()->setEnabled(true);
    EXPECT_EQ(order(), "DBAC");
    // B was moved under D just before, so both go.
    world.destroy(d);
    EXPECT_EQ(order(), "AC");
    Object* late = world.createObject("E");
    late->setActive(false);
    late->addComponent<Canvas>();  // joins at its first activation
    late->addComponent<UiImage>()->color = Color(static_cast<float>(made.size() + 1) / 16.f, 0, 0, 1);
    made.push_back(late);
    EXPECT_EQ(order(), "AC");
    // E was created last at the root with the default order, so it comes after A but before C,
    // whose sorting order is 5.
    late->setActive(true);
    EXPECT_EQ(order(), "AEC");
    // Only the component is destroyed. C and its image stay in the scene, but without a canvas the
    // image is not drawn.
    world.destroy(c->getComponent<Canvas>());
    EXPECT_EQ(order(), "AE");
}

TEST(UiCanvases, CanvasesMadeBeforeTheGuiAreFound) {
    registerGuiComponents();
    World w;
    Object* first = w.createObject("first");
    first->addComponent<Canvas>();
    Object* hidden = w.createObject("hidden");
    hidden->setActive(false);
    hidden->addComponent<Canvas>();
    GuiSystem& gui = GuiSystem::install(w);
    // Installing has to look through the existing world, and the inactive canvas counts as well.
    EXPECT_EQ(gui.ui().canvasCount(), 2u);
    hidden->setActive(true);  // its creation hook runs now and finds itself listed
    // Still 2: a canvas found at install must not be added a second time when it becomes active.
    EXPECT_EQ(gui.ui().canvasCount(), 2u);
    w.createObject("later")->addComponent<Canvas>();
    EXPECT_EQ(gui.ui().canvasCount(), 3u);
}

}  // namespace
}  // namespace pf

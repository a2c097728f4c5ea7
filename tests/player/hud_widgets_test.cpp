// The screen-proportional widgets: gui_button2's late scan, layout, shadows, bonus guard and click
// sound; gui_label's shadow, opacity and depth; gui_inventory's slots, selection and caption guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "player/gui_button2.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "tests/player/hud_world.h"

namespace city {
namespace {

// Polls a button in its update, as the hub does.
class PressReader : public pf::Component {
    PF_COMPONENT(PressReader)
  public:
    // Must be set before the first frame: a null button adds no character, and the string in
    // `seen` would then no longer hold one character per update.
    pf::Ref<gui_button2> button;
    std::string seen;
    static void reflect(pf::TypeBuilder<PressReader>&) {}
    void update() override {
        if (button) seen += button->IsDownPressed() ? '1' : '0';
    }
};

// 4410 zero samples on one channel at 44100 Hz, so a tenth of a second of silence. The length
// matters, not the content: the voice must still be running when a test looks for it.
std::shared_ptr<pf::AudioClip> clip() {
    return pf::AudioClip::create("click", std::vector<float>(4410, 0.f), 1, 44100);
}

class HudWidgetsTest : public test::HudTest {
  protected:
    // A button with its top-left corner at a screen fraction, sized by fractions of the sides.
    gui_button2* button(pf::Vec2 at, pf::Vec2 size) {
        pf::Object* o = world().createObject("button");
        o->transform().setLocalPosition({at.x, at.y, 0});
        o->transform().setLocalScale({size.x, size.y, 1});
        return o->addComponent<gui_button2>();
    }
};

TEST_F(HudWidgetsTest, Button2GivesOnePressFrameToAReaderPollingInItsUpdate) {
    gui_button2* b = button({0.4f, 0.4f}, {0.2f, 0.2f});  // (512, 288) to (768, 432)
    auto* reader = world().createObject("reader")->addComponent<PressReader>();
    reader->button = b;
    frames();
    const int f = downGui({600, 300});
    // Five more updates after the idle one give a string of six characters. The finger stays down
    // through all of them, so the zeros after the 1 show that holding does not repeat the press,
    // while IsPressed stays true.
    frames(5);
    // One idle frame, then the touch: the scan runs late, so the reader sees it in the next frame only.
    EXPECT_EQ(reader->seen, "001000");
    EXPECT_TRUE(b->IsPressed());
    up(f);
    frames(2);
    EXPECT_FALSE(b->IsPressed());
    // Counted again over the two frames after the release, so lifting the finger must not register
    // as a second press.
    EXPECT_EQ(std::count(reader->seen.begin(), reader->seen.end(), '1'), 1);
}

TEST_F(HudWidgetsTest, Button2LayoutShadowsAndFontOnA1280x720Screen) {
    gui_button2* b = button({0.5f, 0.5f}, {0.1f, 0.05f});
    b->proporce = true;
    b->center = true;
    b->font_size = 2;
    b->Shadow = true;
    b->shadow_button = true;
    b->texture.ptr = std::make_shared<pf::Texture2D>(2, 2);
    b->gui_style_text = std::make_shared<pf::GuiStyle>();
    b->text = "OK";
    frames();
    // With `proporce` both sides are fractions of this one number and not of the screen's width
    // and height: 0.1 * 666 = 66.6 and 0.05 * 666 = 33.3. The position still comes from the
    // screen, 0.5 * 1280 = 640, and `center` takes off half the width.
    EXPECT_FLOAT_EQ(b->scale, 666.f);
    EXPECT_NEAR(b->size.x, 66.6f, 1e-4f);
    EXPECT_NEAR(b->size.y, 33.3f, 1e-4f);
    EXPECT_NEAR(b->rect.x, 640 - 33.3f, 1e-4f) << "centred";
    // The button writes the size into the style object itself, so a style shared between widgets
    // would carry it along. The value agrees with 6.66 * (2 + 1) = 19.98 cut to a whole number.
    EXPECT_EQ(b->gui_style_text->fontSize, 19);

    const auto& d = gui().drawList();
    ASSERT_GE(d.size(), 2u);
    // The half-transparent black copy comes first in the list and the picture second. The test
    // leaves shadow_size at its default, so the 0.3 here and the 0.1998 below both depend on that
    // default.
    EXPECT_NEAR(d[0].rect.x - b->rect.x, 0.3f, 1e-4f) << "picture shadow: shadow_size pixels";
    EXPECT_FLOAT_EQ(d[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(d[0].color.r, 0.f);
    EXPECT_NEAR(d[1].rect.x, b->rect.x, 1e-3f);
    EXPECT_NEAR(d[1].rect.width, b->rect.width, 1e-3f);
    const auto& t = gui().texts();
    ASSERT_EQ(t.size(), 2u);
    // The same shadow_size is scaled for text: 0.3 * 666 / 1000 = 0.1998. The copy is again the
    // first entry and the real caption the second.
    EXPECT_NEAR(t[0].rect.x - t[1].rect.x, 0.1998f, 1e-4f) << "caption shadow: shadow_size * scale / 1000";
    EXPECT_NEAR(t[0].rect.y - t[1].rect.y, 0.1998f, 1e-4f);
    EXPECT_EQ(t[1].fontSize, 19);
}

TEST_F(HudWidgetsTest, Button2TintsAndSizesFromTheScreenWithoutProporce) {
    gui_button2* b = button({0.25f, 0.5f}, {0.5f, 0.25f});
    b->texture.ptr = std::make_shared<pf::Texture2D>(2, 2);
    b->alpha = 0.75f;
    b->pressedColor = {0, 1, 0, 1};
    frames();
    // Without `proporce` each side is taken from its own screen side: x 0.25 * 1280, y 0.5 * 720,
    // width 0.5 * 1280, height 0.25 * 720.
    EXPECT_EQ(b->rect, (pf::Rect{320, 360, 640, 180}));
    EXPECT_EQ(gui().drawList().at(0).color, (pf::Color{1, 1, 1, 0.75f}));
    downGui({400, 400});
    frames();
    EXPECT_EQ(gui().drawList().at(0).color, (pf::Color{0, 1, 0, 0.75f}))
        << "pressed tint, opacity from alpha";
}

TEST_F(HudWidgetsTest, Button2InTheBonusMenuWaitsForTheBonusDay) {
    gui_button2* b = button({0, 0}, {0.5f, 0.5f});
    b->inBonusMenu = true;
    frames();
    downGui({100, 100});
    frames();
    EXPECT_FALSE(b->pressed);
    // The finger is still down from before. The guard is checked again each frame, so the held
    // touch counts as soon as the day is set, with no new press.
    b->bonusDay = true;
    frames();
    EXPECT_TRUE(b->pressed);
}

TEST_F(HudWidgetsTest, Button2ClickSound) {
    pf::AudioSystem& audio = *pf::AudioSystem::of(world());
    // The three buttons cover (0, 0) to (256, 144), (640, 0) to (896, 144) and (0, 360) to (256,
    // 504). They do not overlap, so each touch below reaches one button only.
    gui_button2* silent = button({0, 0}, {0.2f, 0.2f});
    gui_button2* clicky = button({0.5f, 0}, {0.2f, 0.2f});
    clicky->sound.ptr = clip();
    gui_button2* sourced = button({0, 0.5f}, {0.2f, 0.2f});
    auto* source = sourced->object().addComponent<pf::AudioSource>();
    source->clip.ptr = clip();
    frames();
    downGui({10, 10});
    frames(2);
    EXPECT_EQ(audio.voiceCount(), 0u) << "neither a source nor a sound: silent";
    downGui({650, 10});
    frames();
    EXPECT_EQ(audio.voiceCount(), 1u) << "a one-shot at the object";
    downGui({10, 370});
    frames();
    EXPECT_TRUE(source->isPlaying());
    // No finger was lifted, so the first button is still held. This proves that its touch did land
    // and that the count of 0 voices came from the missing sound.
    EXPECT_TRUE(silent->pressed);
}

TEST_F(HudWidgetsTest, Button2EnabledFalseClearsAndDisables) {
    gui_button2* b = button({0, 0}, {0.5f, 0.5f});
    downGui({100, 100});
    frames();
    // Both flags must be set first, or the checks after EnabledFalse would pass without it
    // clearing anything.
    ASSERT_TRUE(b->pressed && b->down_pressed);
    b->EnabledFalse();
    EXPECT_FALSE(b->pressed || b->down_pressed);
    EXPECT_FALSE(b->enabled());
}

class GuiLabelTest : public test::HudTest {
  protected:
    gui_label* label() {
        pf::Object* o = world().createObject("label");
        o->transform().setLocalPosition({0.1f, 0.2f, 0});
        o->transform().setLocalScale({0.3f, 0.1f, 1});
        auto* l = o->addComponent<gui_label>();
        l->proporce = true;
        l->gui_style = std::make_shared<pf::GuiStyle>();
        // White text lets the tests tell the caption from its black shadow and rim by colour
        // alone.
        l->gui_style->normal.textColor = pf::Color::white();
        l->text = "$100";
        return l;
    }
};

TEST_F(GuiLabelTest, ShadowBehindTheCaptionAndAlphaOnThePictureOnly) {
    gui_label* l = label();
    l->Shadow = true;
    l->shadow_size = 3;
    l->font_size = 1;
    l->font_position = {0.5f, 0};
    l->depth = -2;
    l->alpha = 0;
    l->texture.ptr = std::make_shared<pf::Texture2D>(2, 2);
    frames();
    // The corner comes from the screen, 0.1 * 1280 and 0.2 * 720, the size from the common scale,
    // 0.3 * 666 and 0.1 * 666.
    EXPECT_EQ(l->rect, (pf::Rect{128, 144, 199.8f, 66.6f}));
    const auto& t = gui().texts();
    ASSERT_EQ(t.size(), 2u);
    // 1.998 pixels. The 99.9 added to x below is font_position.x times the label's width, 0.5 *
    // 199.8.
    const float d = 3 * 666 / 1000.f;
    EXPECT_NEAR(t[0].rect.x, 128 + 99.9f + d, 1e-3f);
    EXPECT_NEAR(t[0].rect.y, 144 + d, 1e-3f);
    EXPECT_EQ(t[0].color, pf::Color::black());
    EXPECT_NEAR(t[1].rect.x, 128 + 99.9f, 1e-3f);
    EXPECT_EQ(t[1].color, pf::Color::white()) << "alpha 0 still shows the caption";
    EXPECT_EQ(t[1].fontSize, 13);  // 6.66 * 2
    const auto& draws = gui().drawList();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].texture, l->texture.ptr);
    EXPECT_FLOAT_EQ(draws[0].color.a, 0.f) << "alpha 0 hides the picture";
    for (const auto& c : draws) EXPECT_EQ(c.depth, -2);
}

TEST_F(GuiLabelTest, AShadowedCaptionGetsADarkRimThatKeepsItReadableOverBrightGround) {
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "shadow" : "no shadow");
        gui_label* l = label();
        l->Shadow = shadow;
        l->font_size = 2;  // 19 px on 1280 x 720
        frames();
        const auto& t = gui().texts();
        // The caption is the last text of the frame: index 1 behind its shadow copy, index 0
        // without one.
        const int caption = static_cast<int>(t.size()) - 1;
        ASSERT_GE(caption, 0);
        EXPECT_EQ(t[static_cast<size_t>(caption)].color, pf::Color::white());
        int rim = 0, glyphs = 0;
        for (const auto& d : gui().drawList()) {
            // Each quad names the text it belongs to, so this leaves out the shadow copy, which is
            // black too and would be counted as rim.
            if (d.text != caption) continue;
            (d.color == pf::Color::black() ? rim : glyphs) += 1;
        }
        EXPECT_EQ(glyphs, 4) << "one quad per glyph of $100; the shadow copy is a text of its own";
        EXPECT_EQ(rim, shadow ? 8 * glyphs : 0) << "white on black, on all sides";
        // Hides this label before the next pass adds its own, so that the two do not mix in the
        // frame's lists.
        l->object().setActive(false);
    }
}

TEST_F(GuiLabelTest, WrappingStyleGetsTheTextBox) {
    gui_label* l = label();
    l->gui_style->wordWrap = true;
    l->text_max_size = {0.5f, 2};
    frames();
    // The box is a multiple of the label's own size and may exceed it: 0.5 * 199.8 = 99.9 wide and
    // 2 * 66.6 = 133.2 high. It is stored in the style, not in the label.
    EXPECT_NEAR(l->gui_style->fixedWidth, 99.9f, 1e-3f);
    EXPECT_NEAR(l->gui_style->fixedHeight, 133.2f, 1e-3f);
    l->gui_style = nullptr;
    frames();  // no style: the picture alone, no caption
    EXPECT_TRUE(gui().texts().empty());
}

class GuiInventoryTest : public test::HudTest {
  protected:
    // Slots of 128 px from (0, 0), a view of 1280 x 360 px.
    gui_inventory* grid(int pictures, pf::Vec2 scale) {
        pf::Object* o = world().createObject("grid");
        o->transform().setLocalScale({1, 0.5f, 1});
        auto* inv = o->addComponent<gui_inventory>();
        inv->slot_size = 0.1f;
        inv->scale = scale;
        // Each slot gets a texture object of its own. They all look alike, but drawnWith compares
        // pointers and so can tell one slot's picture from another's and from the selection mark.
        for (int i = 0; i < pictures; ++i) inv->objects.push_back({std::make_shared<pf::Texture2D>(2, 2)});
        inv->texture_select.ptr = std::make_shared<pf::Texture2D>(2, 2);
        return inv;
    }
    int drawnWith(const std::shared_ptr<pf::Texture2D>& tex) {
        return static_cast<int>(std::count_if(gui().drawList().begin(), gui().drawList().end(),
                                              [&](const pf::GuiDrawCommand& c) { return c.texture == tex; }));
    }
    // Recognises a slot by its background: no texture, the built-in skin's button fill and a width
    // of exactly 128. A change of slot_size in grid() needs the same change here.
    int slotButtons() {
        const pf::Color fill = pf::GuiSkin::builtin()->button.backgroundColor;
        return static_cast<int>(std::count_if(
            gui().drawList().begin(), gui().drawList().end(),
            [&](const auto& c) { return !c.texture && c.color == fill && c.rect.width == 128.f; }));
    }
    // One frame with the finger down and one after it is lifted, so a caller sees the state left
    // by the release frame.
    void click(pf::Vec2 gui) {
        const int f = downGui(gui);
        frames();
        up(f);
        frames();
    }
};

TEST_F(GuiInventoryTest, SlotsPicturesAndTheClampedSelection) {
    gui_inventory* inv = grid(3, {5, 1});
    inv->select_num = 7;
    frames();
    EXPECT_EQ(slotButtons(), 5);
    for (const auto& p : inv->objects) EXPECT_EQ(drawnWith(p.ptr), 1);
    EXPECT_EQ(inv->select_num, 2) << "moved to the last filled slot";
    const auto& draws = gui().drawList();
    auto mark = std::find_if(draws.begin(), draws.end(),
                             [&](const auto& c) { return c.texture == inv->texture_select.ptr; });
    ASSERT_NE(mark, draws.end());
    // Slot 2 starts at 2 * 128 = 256.
    EXPECT_EQ(mark->rect, (pf::Rect{256, 0, 128, 128}));
}

TEST_F(GuiInventoryTest, FractionalColumnsRoundUp) {
    gui_inventory* inv = grid(3, {2.5f, 1});
    frames();
    EXPECT_EQ(slotButtons(), 3);
    EXPECT_EQ(drawnWith(inv->objects[2].ptr), 1);
}

TEST_F(GuiInventoryTest, ClickingAFilledSlotSelectsItAnEmptyOneDoesNot) {
    gui_inventory* inv = grid(3, {5, 1});
    bool clickedSeen = false;
    frames();
    // The middle of the second slot: 192 / 128 = 1.5, column 1.
    click({128 + 64, 64});
    clickedSeen = inv->down_pressed;
    EXPECT_EQ(inv->select_num, 1);
    // The flag lasts a single pass yet is still set after the release frame, so it is the release
    // that selects, not the touch going down.
    EXPECT_TRUE(clickedSeen);
    frames();
    EXPECT_FALSE(inv->down_pressed) << "one GUI pass only";
    click({3 * 128 + 64, 64});
    EXPECT_EQ(inv->select_num, 1) << "the fourth slot holds nothing";
    EXPECT_FALSE(inv->down_pressed);
}

TEST_F(GuiInventoryTest, SlotsWithoutCaptionEntriesShowNoText) {
    gui_inventory* inv = grid(3, {3, 1});
    inv->gui_style_text = std::make_shared<pf::GuiStyle>();
    inv->gui_style_text1 = std::make_shared<pf::GuiStyle>();
    inv->text = "$";
    // One price for three pictures: the second and third slots have no entry to read and must show
    // the bare "$" instead of reading past the end of the list.
    inv->price = {"10"};  // the follower list fills pictures and prices only
    frames();
    std::vector<std::string> texts;
    for (const auto& t : gui().texts()) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"10$", "$", "$"}));
    // Whole-number division: 2000 / 300 is 6, so the size is 12 and not 13.
    EXPECT_EQ(inv->gui_style_text->fontSize, 2 * (2000 / 300));
}

TEST_F(GuiInventoryTest, ResetEmptiesTheGrid) {
    gui_inventory* inv = grid(3, {3, 1});
    inv->price = {"1", "2", "3"};
    inv->select_num = 2;
    inv->scrollPosition = {5, 5};
    // No frame runs afterwards, so Reset must take effect at once. Pictures and prices are matched
    // by slot number and have to be emptied together, and a selection of 2 would point at nothing
    // in an empty grid.
    inv->Reset();
    EXPECT_TRUE(inv->objects.empty() && inv->price.empty() && inv->name.empty());
    EXPECT_EQ(inv->select_num, 0);
    EXPECT_EQ(inv->scrollPosition, (pf::Vec2{0, 0}));
}

}  // namespace
}  // namespace city

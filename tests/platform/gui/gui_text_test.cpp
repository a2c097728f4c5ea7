// Text on the packaged DejaVu font: measuring, wrapping, alignment, clipping, Latin and Cyrillic glyphs,
// rich-text colour tags, integer font sizes, and labels in the draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/gui/font.h"
#include "tests/platform/gui/gui_test_util.h"

namespace pf {
namespace {

// Adds the default font to the GUI fixture. Some tests call layoutText() directly on an atlas of
// that font, others draw labels through a probe and read the draw list after a frame.
class GuiTextTest : public guitest::GuiTest {
  protected:
    // A fatal failure in SetUp() keeps the test body from running, so the tests can use the font
    // without checking it. The base SetUp() has to be called by hand, since this one overrides it
    // and gui() relies on the system installed there.
    void SetUp() override {
        GuiTest::SetUp();
        font = Font::defaultFont();
        ASSERT_TRUE(font) << "fonts-dejavu-core is needed";
    }
    // Joins the quads of one text, numbered by its place in gui().texts(), from the last frame
    // run. The quads are already cut by clipping, so the result is what can be seen. The text must
    // have drawn something: with no matching quad the bounds stay inverted, from 1e9 down to -1e9.
    Rect glyphBounds(int text) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const auto& c : drawList())
            if (c.text == text) {
                x0 = std::min(x0, c.rect.xMin()), y0 = std::min(y0, c.rect.yMin());
                x1 = std::max(x1, c.rect.xMax()), y1 = std::max(y1, c.rect.yMax());
            }
        return Rect::minMax(x0, y0, x1, y1);
    }
    std::shared_ptr<Font> font;
};

// A wrap width of 0 means no wrapping, and the flag after it turns rich text on. The result goes
// into the last argument, which can be used again, as the empty text does below.
TEST_F(GuiTextTest, MeasureScalesWithTheFontSize) {
    FontAtlas& small = font->atlas(20);
    FontAtlas& big = font->atlas(40);
    TextLayout a, b;
    layoutText(small, "Hello, world", 0, false, Color::white(), Color::white(), a);
    layoutText(big, "Hello, world", 0, false, Color::white(), Color::white(), b);
    EXPECT_GT(a.size.x, 80);
    EXPECT_LT(a.size.x, 160);
    // Twice the size gives about twice the width; the 3 px leave room for widths that do not scale
    // exactly.
    EXPECT_NEAR(b.size.x, 2 * a.size.x, 3);
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_FLOAT_EQ(a.size.y, small.lineHeight());
    EXPECT_EQ(a.glyphs.size(), 11u) << "the blank has no quad";
    layoutText(small, "", 0, false, Color::white(), Color::white(), a);
    EXPECT_FLOAT_EQ(a.size.x, 0);
    EXPECT_FLOAT_EQ(a.size.y, small.lineHeight()) << "an empty text is one empty line";
}

// A line breaks at blanks where it can and inside a word only when the word alone is too wide. No
// line may be wider than the limit either way.
TEST_F(GuiTextTest, WrapBreaksBetweenWordsAndInsideLongOnes) {
    FontAtlas& atlas = font->atlas(16);
    TextLayout t;
    const std::string text = "the quick brown fox jumps over the lazy dog";
    layoutText(atlas, text, 100, false, Color::white(), Color::white(), t);
    EXPECT_GT(t.lines.size(), 2u);
    for (const TextLine& l : t.lines) EXPECT_LE(l.width, 100.0f);
    int glyphs = 0;
    for (const TextLine& l : t.lines) glyphs += l.glyphCount;
    // The sentence has 43 characters, 8 of them blanks, which get no quad wherever the lines
    // break.
    EXPECT_EQ(glyphs, 35) << "every letter is drawn once";

    // One word of 28 letters without a blank, so the only way to stay within 60 px is to break
    // inside it.
    layoutText(atlas, "Antidisestablishmentarianism", 60, false, Color::white(), Color::white(), t);
    EXPECT_GT(t.lines.size(), 2u);
    for (const TextLine& l : t.lines) EXPECT_LE(l.width, 60.0f);

    // Line breaks in the text count even with wrapping off. The empty third line still takes up a
    // full line height, which puts the fourth at three line heights from the top.
    layoutText(atlas, "one\ntwo\n\nfour", 0, false, Color::white(), Color::white(), t);
    ASSERT_EQ(t.lines.size(), 4u);
    EXPECT_FLOAT_EQ(t.lines[2].width, 0);
    EXPECT_FLOAT_EQ(t.lines[3].y, 3 * atlas.lineHeight());
}

TEST_F(GuiTextTest, CyrillicAndLatinGlyphsAreDrawn) {
    for (uint32_t cp : {0x041Fu, 0x0440u, 0x0451u, 0x042Fu, uint32_t('A'), uint32_t('z')})
        EXPECT_TRUE(font->hasGlyph(cp)) << cp;
    FontAtlas& atlas = font->atlas(18);
    TextLayout t;
    layoutText(atlas, "Привет, мир", 0, false, Color::white(), Color::white(), t);
    // The text has 11 characters, one of them a blank. It takes 20 bytes in UTF-8, so a layout
    // that went byte by byte would not arrive at 10 quads.
    EXPECT_EQ(t.glyphs.size(), 10u);
    for (const LaidGlyph& g : t.glyphs) {
        EXPECT_GT(g.rect.width, 0);
        EXPECT_GT(g.uv.width, 0);
    }
    // The atlas holds real coverage for what was drawn.
    const auto& tex = atlas.texture();
    int covered = 0;
    // Steps through the fourth byte of each 4-byte pixel, the alpha, and counts those more than
    // half covered.
    for (size_t i = 3; i < tex->pixels().size(); i += 4) covered += tex->pixels()[i] > 128;
    EXPECT_GT(covered, 100);
}

// Tags take no quads, so the colours in a case line up with the glyphs that remain. Closing a tag
// returns to the colour around it: in the nested case the third glyph is yellow again after the
// blue one.
TEST_F(GuiTextTest, RichTextColourTags) {
    struct Case {
        const char* text;
        std::vector<Color> colors;  // per visible glyph
    };
    const Color w = Color::white();
    // The eight-digit form carries alpha in its last two digits: 80 is 128 of 255. An unknown
    // colour makes the whole tag plain text, so "<color=nope>a" gives 13 white glyphs, 12 for the
    // tag and one for the letter.
    const Case cases[] = {
        {"<color=#ff0000>ab</color>c", {{1, 0, 0, 1}, {1, 0, 0, 1}, w}},
        {"<color=#00ff0080>a</color>", {{0, 1, 0, 128 / 255.0f}}},
        {"<color=yellow>a<color=blue>b</color>c</color>d", {{1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, w}},
        {"<b>a</b><i>b</i>", {w, w}},
        {"<color=nope>a", std::vector<Color>(13, w)},  // not a tag: drawn as it is
        {"a</color>b", {w, w}},                        // a stray close is dropped
    };
    FontAtlas& atlas = font->atlas(14);
    TextLayout t;
    for (const Case& c : cases) {
        layoutText(atlas, c.text, 0, true, w, w, t);
        // Fatal, because the loop below indexes the glyphs by the expected count.
        ASSERT_EQ(t.glyphs.size(), c.colors.size()) << c.text;
        for (size_t i = 0; i < c.colors.size(); ++i) {
            EXPECT_NEAR(t.glyphs[i].color.r, c.colors[i].r, 1e-5) << c.text << " #" << i;
            EXPECT_NEAR(t.glyphs[i].color.g, c.colors[i].g, 1e-5) << c.text << " #" << i;
            EXPECT_NEAR(t.glyphs[i].color.b, c.colors[i].b, 1e-5) << c.text << " #" << i;
            EXPECT_NEAR(t.glyphs[i].color.a, c.colors[i].a, 1e-5) << c.text << " #" << i;
        }
    }
    layoutText(atlas, "<color=red>ab</color>", 0, false, w, w, t);
    // The opening tag has 11 characters, the text 2 and the closing tag 8, with no blanks among
    // them.
    EXPECT_EQ(t.glyphs.size(), 21u) << "tags are text when rich text is off";
    EXPECT_EQ(stripRichText("<color=#12345678>x</color> <b>y</b> <bad>"), "x y <bad>");
}

// Three things meet in a label's quads: the style's colour or the tag's, the GUI colour multiplied
// in, and the atlas of the truncated font size.
TEST_F(GuiTextTest, LabelUsesStyleColourTimesGuiColourAndTruncatedSize) {
    GuiStyle style("caption");
    style.setFontSize(19.98f);
    style.normal.textColor = {1, 0, 0, 1};
    probe("l", [&](Gui& g) {
        g.setColor({1, 1, 1, 0.5f});
        g.label({0, 0, 300, 40}, "Score <color=#00ff00>12</color>", style);
    });
    frames();
    ASSERT_EQ(gui().texts().size(), 1u);
    EXPECT_EQ(gui().texts()[0].fontSize, 19);
    // The recorded text keeps its tags; only the glyphs are free of them.
    EXPECT_EQ(gui().texts()[0].text, "Score <color=#00ff00>12</color>");
    std::vector<Color> colors;
    for (const auto& c : drawList())
        if (c.text == 0) colors.push_back(c.color);
    // "Score" gives five glyphs, the blank none and "12" two. Index 5 is therefore the first
    // digit, the first glyph in the tag's green. Both colours take their alpha of 0.5 from the GUI
    // colour.
    ASSERT_EQ(colors.size(), 7u);
    EXPECT_EQ(colors[0], (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(colors[5], (Color{0, 1, 0, 0.5f}));
    for (const auto& c : drawList())
        if (c.text == 0) {
            // Compares texture objects, so this also needs atlas(19) to return the atlas the label
            // was drawn from and not a new one.
            EXPECT_EQ(c.texture, font->atlas(19).texture());
        }

    struct Size {
        float in;
        int out;
    };
    // Fractions are dropped, not rounded, and negative sizes become 0.
    for (Size s : {Size{19.98f, 19}, Size{12.0f, 12}, Size{0.7f, 0}, Size{-3, 0}}) {
        style.setFontSize(s.in);
        EXPECT_EQ(style.fontSize, s.out) << s.in;
    }
}

TEST_F(GuiTextTest, AlignmentPlacesTextInItsRectAndAZeroRectCentresOnAPoint) {
    GuiStyle centred("c");
    centred.alignment = TextAnchor::MiddleCenter;
    GuiStyle lowerRight("lr");
    lowerRight.alignment = TextAnchor::LowerRight;
    // The order is left, right, top, bottom. The 10 px at the right and bottom move the corner the
    // text is set against from (500, 300) to (490, 290).
    lowerRight.padding = {0, 10, 0, 10};
    probe("a", [&](Gui& g) {
        g.label({100, 100, 400, 200}, "Middle", centred);
        g.label({100, 100, 400, 200}, "Corner", lowerRight);
        // Centring in a rect without width or height puts the middle of the text on the rect's
        // position.
        g.label({640, 360, 0, 0}, "Point", centred);
    });
    frames();
    // Texts are numbered in the order the labels were drawn.
    const Rect mid = glyphBounds(0), corner = glyphBounds(1), point = glyphBounds(2);
    EXPECT_NEAR(mid.center().x, 300, 2);
    EXPECT_NEAR(mid.center().y, 200, 6);  // glyph ink is not centred on the line box
    EXPECT_NEAR(corner.xMax(), 490, 2);
    EXPECT_LE(corner.yMax(), 290.5f);
    // The bottom of the line box sits at 290, but the letters of "Corner" do not reach down to it,
    // so the ink may end somewhat higher.
    EXPECT_GT(corner.yMax(), 270);
    EXPECT_NEAR(point.center().x, 640, 2);
    EXPECT_NEAR(point.center().y, 360, 6);
}

// Both labels are 60 px wide from x = 100, far too narrow for the text. The clipped one has to end
// by 160, while the other, with the default clipping, runs on past 200.
TEST_F(GuiTextTest, ClippedStyleCutsTextToItsRectAndOverflowDoesNot) {
    GuiStyle clip("clip");
    clip.clipping = TextClipping::Clip;
    GuiStyle over("over");
    probe("c", [&](Gui& g) {
        g.label({100, 100, 60, 20}, "a very long line that does not fit", clip);
        g.label({100, 300, 60, 20}, "a very long line that does not fit", over);
    });
    frames();
    const Rect clipped = glyphBounds(0), overflow = glyphBounds(1);
    EXPECT_LE(clipped.xMax(), 160);
    EXPECT_GE(clipped.xMin(), 100);
    EXPECT_GT(overflow.xMax(), 200);
}

// Measuring needs a Gui, so it happens inside the pass, and the results are checked after the
// frame. The padding adds 5 + 5 to the width and 2 + 2 to the height of the same text in an
// unpadded style.
TEST_F(GuiTextTest, CalcSizeAndHeightIncludePadding) {
    GuiStyle s("s");
    s.fontSize = 16;
    s.padding = {5, 5, 2, 2};
    Vec2 size, plain;
    float wrapped = 0;
    probe("m", [&](Gui& g) {
        size = g.calcSize("Hello", s);
        GuiStyle bare("bare");
        bare.fontSize = 16;
        plain = g.calcSize("Hello", bare);
        wrapped = g.calcHeight("one two three four five six", 60, s);
    });
    frames();
    EXPECT_FLOAT_EQ(size.x, plain.x + 10);
    EXPECT_FLOAT_EQ(size.y, plain.y + 4);
    EXPECT_GT(wrapped, 2 * plain.y);
}

// The rim is made of whole copies of the text, shifted by the width and drawn first. A width of
// zero or less, or a fully transparent rim, draws no copies.
TEST_F(GuiTextTest, AnOutlinedTextDrawsItsRimOnEverySideBeneathTheGlyphs) {
    struct Case {
        const char* what;
        float width;
        Color rim;
        Color tint;  // the GUI colour
        int rimCopies;
    };
    const Case cases[] = {
        {"plain", 0, Color::black(), Color::white(), 0},
        {"two pixels", 2, Color::black(), Color::white(), 8},
        {"half transparent text", 1.5f, Color{0.1f, 0.1f, 0.1f, 1}, Color{1, 1, 1, 0.5f}, 8},
        {"invisible rim", 2, Color::clear(), Color::white(), 0},
        {"negative width", -3, Color::black(), Color::white(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world for each case hides the fixture's, so the draw list is read from this world's
        // own system and not through the helper.
        World w{3};
        GuiSystem::install(w);
        auto* outlined = w.createObject("outlined")->addComponent<guitest::GuiProbe>();
        outlined->draw = [&](Gui& g) {
            g.setColor(c.tint);
            g.setTextOutline(c.rim, c.width);
            GuiStyle style;
            style.normal.textColor = Color::white();
            style.fontSize = 20;
            g.label({100, 100, 200, 40}, "Ok", style);
        };
        // The next component starts without a rim.
        auto* next = w.createObject("next")->addComponent<guitest::GuiProbe>();
        next->draw = [&](Gui& g) { EXPECT_EQ(g.textOutlineWidth(), 0); };
        w.frame(guitest::kFrame);
        const GuiSystem& sys = *GuiSystem::of(w);
        ASSERT_EQ(sys.texts().size(), 1u) << "one text, however many rim copies";
        std::vector<GuiDrawCommand> glyphs;
        for (const auto& d : sys.drawList())
            if (d.text == 0) glyphs.push_back(d);
        // Two letters for the text and two for each copy: with 8 copies that is 18 quads, 16 of
        // rim and then 2 of text.
        ASSERT_EQ(glyphs.size(), 2u * (1 + c.rimCopies));
        const size_t rimQuads = 2u * c.rimCopies;
        // The glyphs come last, in the text colour, over the whole rim.
        for (size_t i = rimQuads; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].color, Color::white() * c.tint);
        std::set<std::pair<int, int>> offsets;
        for (size_t i = 0; i < rimQuads; ++i) {
            const GuiDrawCommand& rim = glyphs[i];
            // Each copy holds both letters in order, so even quads are the first letter and odd
            // ones the second. Each is compared with the same letter of the real text.
            const GuiDrawCommand& glyph = glyphs[rimQuads + i % 2];
            EXPECT_FLOAT_EQ(rim.color.r, c.rim.r);
            EXPECT_FLOAT_EQ(rim.color.a, c.rim.a * c.tint.a) << "the rim fades with the text";
            EXPECT_EQ(rim.uv, glyph.uv);
            const float dx = rim.rect.x - glyph.rect.x, dy = rim.rect.y - glyph.rect.y;
            // On either axis a copy is shifted by nothing or by the full width, so the diagonal
            // copies lie at (width, width) and not on a circle. The 1e-4 allows for float error.
            EXPECT_TRUE(std::abs(dx) < 1e-4f || std::abs(std::abs(dx) - c.width) < 1e-4f) << dx;
            EXPECT_TRUE(std::abs(dy) < 1e-4f || std::abs(std::abs(dy) - c.width) < 1e-4f) << dy;
            // Reduces each shift to its signs. The set merges the two letters of a copy, so 16
            // quads leave 8 directions.
            offsets.insert({dx > 1e-4f ? 1 : dx < -1e-4f ? -1 : 0, dy > 1e-4f ? 1 : dy < -1e-4f ? -1 : 0});
        }
        EXPECT_EQ(offsets.size(), c.rimCopies ? 8u : 0u)
            << "all eight directions, never the glyph's own place";
        EXPECT_EQ(offsets.count({0, 0}), 0u);
    }
}

}  // namespace
}  // namespace pf

// TrueType text for the GUI: a font file read once, an atlas texture per pixel size filled with glyphs as
// they are first drawn, and the text layout (rich-text colour tags, measuring, word wrap, alignment).
//
// Layout coordinates are GUI pixels with y down; a line's top is at its y and the baseline one ascent
// below. Font sizes are the em size in pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/render/texture.h"

namespace pf {

class Font;

// The glyphs of one font at one pixel size, packed into a texture (white, coverage in alpha).
class FontAtlas {
  public:
    struct Glyph {
        Rect box;  // pixels from the pen on the baseline, y down; empty for blanks
        Rect uv;   // in the atlas texture, (0, 0) bottom-left
        float advance = 0;
    };

    FontAtlas(const Font& font, int pixelSize);
    int pixelSize() const { return size_; }
    float ascent() const { return ascent_; }  // pixels above the baseline
    float lineHeight() const { return lineHeight_; }
    // A missing code point gives the font's replacement glyph (or a blank).
    const Glyph& glyph(uint32_t codepoint);
    float kerning(uint32_t a, uint32_t b) const;
    // The texture with every glyph rasterised up to now.
    const std::shared_ptr<Texture2D>& texture();
    int glyphCount() const { return static_cast<int>(glyphs_.size()); }

  private:
    const Font& font_;
    int size_;
    float scale_;
    float ascent_, lineHeight_;
    int side_;
    std::vector<uint8_t> pixels_;              // RGBA, bottom row first like Texture2D
    int penX_ = 1, penY_ = 1, rowHeight_ = 0;  // shelf packer, rows from the top of the image
    bool dirty_ = false;
    std::shared_ptr<Texture2D> texture_;
    std::unordered_map<uint32_t, Glyph> glyphs_;
};

class Font {
  public:
    // Null with `error` set when the file cannot be read or is no TrueType font.
    static std::shared_ptr<Font> load(const std::string& path, std::string& error);
    // DejaVu Sans from the system's font folder, read once per process; null (logged once) when missing.
    static std::shared_ptr<Font> defaultFont();
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Sizes are clamped to 1..256 pixels.
    FontAtlas& atlas(int pixelSize);
    bool hasGlyph(uint32_t codepoint) const;
    const std::string& path() const { return path_; }

  private:
    friend class FontAtlas;
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::unordered_map<int, std::unique_ptr<FontAtlas>> atlases_;
};

// One laid-out glyph: where it goes (GUI pixels, y down, relative to the layout's origin) and its colour.
struct LaidGlyph {
    Rect rect;
    Rect uv;
    Color color;
};

struct TextLine {
    int firstGlyph = 0, glyphCount = 0;
    float width = 0;  // pixels, advance sum
    float y = 0;      // top of the line
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs;  // visible glyphs only (blanks have none)
    std::vector<TextLine> lines;
    Vec2 size;  // widest line and the lines' total height, pixels
    void clear() {
        glyphs.clear();
        lines.clear();
        size = {};
    }
};

// Lays `text` (UTF-8) out from the origin: lines break at '\n' and, when wrapWidth > 0, before the word
// that would pass it (a word longer than the width breaks between letters). With richText, colour tags
// are read: <color=#rrggbb>, <color=#rrggbbaa> or a colour name, closed by </color>; <b>, <i> and
// <size=n> are accepted and drawn plain. Unknown or broken tags are drawn as text.
// Every glyph's colour (the text colour or a tag's) is multiplied by `tint`.
void layoutText(FontAtlas& atlas, std::string_view text, float wrapWidth, bool richText, Color textColor,
                Color tint, TextLayout& out);
// Moves each line inside `area` (the layout must have been made from the origin): column 0 left, 1 centre,
// 2 right; row 0 top, 1 middle, 2 bottom. An area of zero width or height centres on its edge, so a
// centred label in a zero-size rect is centred on that point.
void alignText(TextLayout& layout, const Rect& area, int column, int row);

// The text with the recognised tags removed.
std::string stripRichText(std::string_view text);
// A colour by name ("red", "#ff000080", ...); false when it is not one.
bool parseColorName(std::string_view name, Color& out);

}  // namespace pf

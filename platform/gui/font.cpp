// Sections: the font file and atlases (stb_truetype); rich-text tags and colour names; layout.
#include "platform/gui/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace pf {

// The font info points into data, so the bytes must stay unchanged for as long as info is used.
// Both live behind one pointer, so handing that pointer over does not move them.
struct Font::Impl {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

// Defined here, where Impl is a complete type and can be destroyed.
Font::~Font() = default;

std::shared_ptr<Font> Font::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read font file " + path;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file gets offset -1 and is refused below without the library reading from it. Index
    // 0 picks the first font when the file is a collection.
    const int offset = impl->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data.data(), offset)) {
        error = path + " is not a TrueType font";
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    f->impl_ = std::move(impl);
    f->path_ = path;
    return f;
}

std::shared_ptr<Font> Font::defaultFont() {
    // The load is tried once per process and a failure is kept too, so the error is logged once
    // and later calls return null, which callers must handle.
    static std::shared_ptr<Font> font = [] {
        std::string error;
        auto f = load(kDefaultPath, error);
        if (!f) logError("GUI font: " + error + " (install fonts-dejavu-core); text will not be drawn");
        return f;
    }();
    return font;
}

FontAtlas& Font::atlas(int pixelSize) {
    // Clamped before the lookup, so sizes 0 and 1 share one atlas, as do 256 and 1000.
    pixelSize = std::clamp(pixelSize, 1, 256);
    auto& slot = atlases_[pixelSize];
    if (!slot) slot = std::make_unique<FontAtlas>(*this, pixelSize);
    return *slot;
}

bool Font::hasGlyph(uint32_t codepoint) const {
    // Index 0 is the font's missing-glyph box, so it counts as not having the character.
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint)) != 0;
}

namespace {
int atlasSide(int pixelSize) {
    // Doubles until 24 glyphs of the nominal size fit side by side: 16 px needs 384 and gets 512,
    // while 256 px needs 6144 and stops at 4096.
    int side = 256;
    while (side < pixelSize * 24 && side < 4096) side *= 2;
    return side;
}
}  // namespace

FontAtlas::FontAtlas(const Font& font, int pixelSize)
    : font_(font), size_(pixelSize), side_(atlasSide(pixelSize)) {
    const stbtt_fontinfo& info = font_.impl_->info;
    scale_ = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Rounded up so the baseline and the line step are whole pixels. descent is negative below the
    // baseline, so subtracting it adds to the height.
    ascent_ = std::ceil(ascent * scale_);
    lineHeight_ = std::ceil((ascent - descent + gap) * scale_);
    pixels_.assign(static_cast<size_t>(side_) * side_ * 4, 0);
    // Every pixel is white with alpha 0, and glyphs later write alpha only. The text colour can
    // then tint them, and filtered edges do not pick up dark pixels.
    for (size_t i = 0; i < pixels_.size(); i += 4) pixels_[i] = pixels_[i + 1] = pixels_[i + 2] = 255;
    texture_ = Texture2D::fromRGBA(side_, side_, pixels_);
    texture_->setName("font atlas " + std::to_string(pixelSize) + "px");
    texture_->setWrapMode(WrapMode::Clamp);
}

// Returns the cached glyph or rasterises it into the next free place of the atlas. Blank glyphs
// and those that did not fit are cached as well, so a full atlas is not tried again for the same
// character, and the advance still takes up its width in the layout.
const FontAtlas::Glyph& FontAtlas::glyph(uint32_t codepoint) {
    auto it = glyphs_.find(codepoint);
    if (it != glyphs_.end()) return it->second;
    const stbtt_fontinfo& info = font_.impl_->info;
    Glyph g;
    const int index =
        stbtt_FindGlyphIndex(&info, static_cast<int>(codepoint));  // 0: the font's "missing" box
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &bearing);
    g.advance = advance * scale_;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box is in pixels relative to the baseline with y pointing down, so y0 is negative for
    // parts above it.
    stbtt_GetGlyphBitmapBox(&info, index, scale_, scale_, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        // Glyphs fill rows from left to right with a one-pixel gap, so neighbours do not bleed
        // into each other. With side 256, the pen at 250 and a width of 10, 261 passes the side,
        // so a new row starts below the tallest glyph of this one.
        if (penX_ + w + 1 > side_) {
            penX_ = 1;
            penY_ += rowHeight_ + 1;
            rowHeight_ = 0;
        }
        if (penY_ + h + 1 > side_) {
            logOnce(
                LogLevel::Warning, "fontatlas:" + std::to_string(size_),
                "GUI font atlas of " + std::to_string(size_) + " px is full; further glyphs are not drawn");
        } else {
            std::vector<unsigned char> bitmap(static_cast<size_t>(w) * h);
            stbtt_MakeGlyphBitmap(&info, bitmap.data(), w, h, w, scale_, scale_, index);
            for (int r = 0; r < h; ++r) {
                // penY_ counts from the top while pixel rows are stored from the bottom: with side
                // 256 and penY_ 1, the glyph's first row lands in row 254.
                const size_t row = static_cast<size_t>(side_ - 1 - (penY_ + r));  // bottom row first
                for (int c = 0; c < w; ++c)
                    pixels_[(row * side_ + penX_ + c) * 4 + 3] = bitmap[static_cast<size_t>(r) * w + c];
            }
            const float s = static_cast<float>(side_);
            g.box = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                     static_cast<float>(h)};
            // The v coordinate is the glyph's lower edge measured from the bottom. With side 256,
            // penY_ 1 and height 10 it is 1 - 11/256, about 0.957.
            g.uv = {penX_ / s, 1 - (penY_ + h) / s, w / s, h / s};
            penX_ += w + 1;
            rowHeight_ = std::max(rowHeight_, h);
            // Only marks the pixels as changed; the upload waits for texture().
            dirty_ = true;
        }
    }
    return glyphs_.emplace(codepoint, g).first->second;
}

float FontAtlas::kerning(uint32_t a, uint32_t b) const {
    return stbtt_GetCodepointKernAdvance(&font_.impl_->info, static_cast<int>(a), static_cast<int>(b)) *
           scale_;
}

const std::shared_ptr<Texture2D>& FontAtlas::texture() {
    // Uploading here lets many new glyphs share one upload. Text has to be laid out before the
    // texture is fetched for drawing, or its new glyphs are still missing from it.
    if (dirty_) {
        texture_->setPixels(pixels_);
        dirty_ = false;
    }
    return texture_;
}

// ---- rich-text tags and colour names ----

namespace {

bool hexByte(std::string_view s, float& out) {
    int v = 0;
    for (char c : s) {
        v *= 16;
        if (c >= '0' && c <= '9')
            v += c - '0';
        else if (c >= 'a' && c <= 'f')
            v += c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v += c - 'A' + 10;
        else
            return false;
    }
    // out is written only when every digit was valid: 80 gives 128 / 255, about 0.502.
    out = v / 255.0f;
    return true;
}

// Decodes one UTF-8 sequence at i; a broken byte reads as U+FFFD and is skipped alone.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The leading bits tell how many bytes follow: 0xC3 shifted right by 5 is 6, so one more is
    // expected. Stray continuation bytes match no pattern and give -1.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text is caught here, before the loop below could read
    // past it.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return extra == 0 ? b0 : 0xFFFD;
    }
    // The mask strips the length bits. For 0xC3 0xA9 it is 0x1F and leaves 3; the next byte adds
    // 0x29, and 3 * 64 + 0x29 is 0xE9.
    uint32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 2) {
            // Moves past the lead byte only, so the byte that broke the sequence is read again as
            // a start of its own.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Plain tags are recognised and removed but change nothing in the layout. None means the text is
// not a tag and is drawn as written.
enum class Tag { None, ColorOpen, ColorClose, Plain };

// Reads a tag starting at s[i] == '<'; on success moves i past it.
Tag readTag(std::string_view s, size_t& i, Color& color) {
    const size_t close = s.find('>', i);
    if (close == std::string_view::npos) return Tag::None;
    std::string_view body = s.substr(i + 1, close - i - 1);
    Tag t = Tag::None;
    if (body.substr(0, 6) == "color=") {
        std::string_view v = body.substr(6);
        // Quotes around the colour are optional. The length test keeps a single quote character
        // from being taken as both ends.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // An unknown colour leaves the result at None, so the whole tag shows up as text.
        if (parseColorName(v, color)) t = Tag::ColorOpen;
    } else if (body == "/color") {
        t = Tag::ColorClose;
    } else if (body == "b" || body == "/b" || body == "i" || body == "/i" || body == "/size" ||
               (body.substr(0, 5) == "size=" && body.size() > 5 &&
                std::all_of(body.begin() + 5, body.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        t = Tag::Plain;
    }
    // i stays on the '<' when nothing matched, so the caller can treat it as an ordinary
    // character.
    if (t != Tag::None) i = close + 1;
    return t;
}

// One character on its way through layout: color is not yet tinted, and x and advance are filled
// in by the line breaking, with x measured from the start of its line.
struct Item {
    uint32_t cp;
    Color color;
    float x;
    float advance;
};

}  // namespace

bool parseColorName(std::string_view name, Color& out) {
    if (!name.empty() && name[0] == '#') {
        std::string_view h = name.substr(1);
        if (h.size() != 6 && h.size() != 8) return false;
        // Collected in a local, so out keeps its old value when a later digit is bad. Six digits
        // leave alpha at 1.
        Color c{0, 0, 0, 1};
        if (!hexByte(h.substr(0, 2), c.r) || !hexByte(h.substr(2, 2), c.g) || !hexByte(h.substr(4, 2), c.b))
            return false;
        if (h.size() == 8 && !hexByte(h.substr(6, 2), c.a)) return false;
        out = c;
        return true;
    }
    static const std::pair<const char*, Color> named[] = {
        {"black", {0, 0, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"brown", {0.647f, 0.165f, 0.165f, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"aqua", {0, 1, 1, 1}},
        {"darkblue", {0, 0, 0.627f, 1}},
        {"fuchsia", {1, 0, 1, 1}},
        {"green", {0, 0.502f, 0, 1}},
        {"grey", {0.502f, 0.502f, 0.502f, 1}},
        {"gray", {0.502f, 0.502f, 0.502f, 1}},
        {"lightblue", {0.678f, 0.847f, 0.902f, 1}},
        {"lime", {0, 1, 0, 1}},
        {"magenta", {1, 0, 1, 1}},
        {"maroon", {0.502f, 0, 0, 1}},
        {"navy", {0, 0, 0.502f, 1}},
        {"olive", {0.502f, 0.502f, 0, 1}},
        {"orange", {1, 0.647f, 0, 1}},
        {"purple", {0.502f, 0, 0.502f, 1}},
        {"red", {1, 0, 0, 1}},
        {"silver", {0.753f, 0.753f, 0.753f, 1}},
        {"teal", {0, 0.502f, 0.502f, 1}},
        {"white", {1, 1, 1, 1}},
        {"yellow", {1, 1, 0, 1}},
    };
    // The match is exact and case-sensitive, so Red is not found.
    for (auto& [n, c] : named)
        if (name == n) {
            out = c;
            return true;
        }
    return false;
}

std::string stripRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        Color ignored;
        // Uses the same reader as layoutText, so both agree on what a tag is: a<b>c</b> becomes
        // ac, while an unknown tag is kept whole.
        if (text[i] == '<' && readTag(text, i, ignored) != Tag::None) continue;
        out.push_back(text[i++]);
    }
    return out;
}

// ---- layout ----

void layoutText(FontAtlas& atlas, std::string_view text, float wrapWidth, bool richText, Color textColor,
                Color tint, TextLayout& out) {
    out.clear();
    // Static per thread so that repeated layouts reuse the memory; the contents must be cleared on
    // each call.
    thread_local std::vector<Item> items;
    thread_local std::vector<Color> colors;
    items.clear();
    colors.clear();
    Color current = textColor;
    for (size_t i = 0; i < text.size();) {
        if (richText && text[i] == '<') {
            Color tagColor;
            const size_t at = i;
            Tag t = readTag(text, i, tagColor);
            if (t == Tag::ColorOpen) {
                // colors holds the enclosing colours, so closing a tag returns to the one outside
                // it: blue inside red goes back to red, then to textColor. A surplus closing tag
                // is ignored.
                colors.push_back(current);
                current = tagColor;
                continue;
            }
            if (t == Tag::ColorClose) {
                if (!colors.empty()) {
                    current = colors.back();
                    colors.pop_back();
                }
                continue;
            }
            if (t == Tag::Plain) continue;
            i = at;
        }
        const uint32_t cp = nextCodepoint(text, i);
        if (cp == '\r') continue;
        items.push_back({cp, current, 0, 0});
    }

    // Greedy breaking: a line ends at '\n', or before the word (or letter) that would pass the width.
    thread_local std::vector<std::pair<int, int>> ranges;  // [first, end) items per line
    ranges.clear();
    int lineStart = 0, lastSpace = -1;
    float x = 0;
    const int n = static_cast<int>(items.size());
    for (int i = 0; i < n; ++i) {
        Item& it = items[i];
        if (it.cp == '\n') {
            ranges.emplace_back(lineStart, i);
            lineStart = i + 1;
            lastSpace = -1;
            x = 0;
            continue;
        }
        const FontAtlas::Glyph& g = atlas.glyph(it.cp);
        float adv = g.advance;
        // Kerning applies between neighbours on the same line, so the first item of a line gets
        // none.
        if (i > lineStart) x += atlas.kerning(items[i - 1].cp, it.cp);
        // The last condition keeps at least one item on each line, so a letter wider than
        // wrapWidth still moves the loop forward. Spaces never cause a break; they may hang over
        // the edge.
        if (wrapWidth > 0 && it.cp != ' ' && x + adv > wrapWidth && i > lineStart) {
            if (lastSpace >= lineStart) {
                ranges.emplace_back(lineStart, lastSpace);
                lineStart = lastSpace + 1;
                // Items after the space move to the new line's start. With width 50 and letters
                // and space 12 wide, the last letter of "aa bb" would end at 60, so the line ends
                // before the space, the first b shifts from 36 to 0 and the last one lands at 12.
                // If the space was the previous item, x itself is the shift.
                const float shift = lineStart < i ? items[lineStart].x : x;
                for (int k = lineStart; k < i; ++k) items[k].x -= shift;
                x -= shift;
            } else {
                ranges.emplace_back(lineStart, i);
                lineStart = i;
                x = 0;
            }
            lastSpace = -1;
        }
        it.x = x;
        it.advance = adv;
        x += adv;
        if (it.cp == ' ') lastSpace = i;
    }
    // Added even when no items are left, so empty text still has one line of height and a final
    // newline opens a blank one.
    ranges.emplace_back(lineStart, n);

    const float lh = atlas.lineHeight();
    float y = 0;
    for (auto [first, end] : ranges) {
        TextLine line;
        line.firstGlyph = static_cast<int>(out.glyphs.size());
        line.y = y;
        int last = end;
        while (last > first && items[last - 1].cp == ' ') --last;  // trailing blanks take no width
        if (last > first) line.width = items[last - 1].x + items[last - 1].advance;
        for (int k = first; k < end; ++k) {
            const FontAtlas::Glyph& g = atlas.glyph(items[k].cp);
            // Glyphs without a box, such as spaces, make no quad; their advance is already part of
            // the x positions.
            if (g.box.width <= 0) continue;
            out.glyphs.push_back(
                {{items[k].x + g.box.x, y + atlas.ascent() + g.box.y, g.box.width, g.box.height},
                 g.uv,
                 items[k].color * tint});
        }
        line.glyphCount = static_cast<int>(out.glyphs.size()) - line.firstGlyph;
        out.size.x = std::max(out.size.x, line.width);
        out.lines.push_back(line);
        y += lh;
    }
    out.size.y = y;
}

// Moves a finished layout into area. Column and row each take 0 for the left or top, 1 for the
// centre and other values for the right or bottom. The offsets are added to the stored positions,
// so a second call on the same layout would shift it again.
void alignText(TextLayout& layout, const Rect& area, int column, int row) {
    const float free = area.height - layout.size.y;
    const float dy = area.y + (row == 0 ? 0 : row == 1 ? std::round(free * 0.5f) : free);
    for (TextLine& line : layout.lines) {
        const float spare = area.width - line.width;
        const float dx = area.x + (column == 0 ? 0 : column == 1 ? std::round(spare * 0.5f) : spare);
        line.y += dy;
        for (int k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k) {
            layout.glyphs[k].rect.x += dx;
            layout.glyphs[k].rect.y += dy;
        }
    }
}

}  // namespace pf

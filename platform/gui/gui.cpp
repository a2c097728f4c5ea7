// Sections: state and scopes; pointers and claims; drawing; widgets; the service.
#include "platform/gui/gui.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/gui/ui.h"
#include "platform/render/render_system.h"

namespace pf {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::minMax(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

Vec2 apply(const Mat4& m, Vec2 p) {
    Vec3 r = m.multiplyPoint3x4({p.x, p.y, 0});
    return {r.x, r.y};
}

// Unbounded: groups start with a clip that takes everything, so text may overflow the screen's edge.
constexpr Rect kNoClip{-1e7f, -1e7f, 2e7f, 2e7f};
// Multiplies the wheel delta in beginScrollView: a delta of 2 scrolls by 40 layout units before
// clamping.
constexpr float kWheelStep = 20;  // GUI pixels scrolled per wheel notch

}  // namespace

// ---- state and scopes ----

Gui& Gui::of(Component& c) {
    // The pass is opened on demand by the first caller in a frame. It must be open before
    // enterScope, because beginPass resets the scope state that enterScope fills.
    GuiSystem& sys = GuiSystem::install(c.world());
    sys.ensurePass(c.world());
    Gui& g = sys.gui();
    g.enterScope(c.order());
    return g;
}

// Puts drawing state back to its defaults when another component starts drawing. A repeated call
// for the same scope returns at once, so asking for the Gui twice in one onGUI neither restarts
// the control ids nor loses the matrix, colour or skin.
void Gui::enterScope(uint64_t scope) {
    if (inScope_ && scope == scope_) return;
    if (scopes_.size() > 1) {
        logOnce(LogLevel::Warning, "gui:unbalanced",
                "GUI: a group, scroll view or window was begun and not ended in one onGUI");
        // Entry 0 is the unclipped root from beginPass. A group left open above it would shift and
        // clip everything the next component draws.
        scopes_.resize(1);
    }
    if (inScope_ && depth_ != 0) depths_[scope_] = depth_;
    scope_ = scope;
    inScope_ = true;
    // Ids are counted from the start of the scope, so the same sequence of controls gets the same
    // ids in the next pass. That is how a grab finds its control again.
    controlCounter_ = 0;
    matrix_ = Mat4::identity();
    inverse_ = Mat4::identity();
    color_ = Color::white();
    outlineWidth_ = 0;
    skin_ = GuiSkin::builtin();
    enabled = true;
    // depths_ outlives the pass, so a depth set halfway through onGUI also covers the controls
    // before that call from the next pass on.
    auto it = depths_.find(scope);
    depth_ = it != depths_.end() ? it->second : 0;
}

void Gui::setTextOutline(Color rim, float width) {
    outlineColor_ = rim;
    // A width of 0 turns the rim off in drawText; negative, infinite and NaN widths end up there
    // too.
    outlineWidth_ = std::isfinite(width) && width > 0 ? width : 0;
}

void Gui::setDepth(int d) {
    depth_ = d;
    // Stored at once, zero included. enterScope and endPass save just non-zero depths, so a return
    // to 0 has to overwrite the old entry here.
    if (inScope_) depths_[scope_] = d;
}

void Gui::setMatrix(const Mat4& m) {
    matrix_ = m;
    // Drawing uses matrix_ and pointer tests use inverse_, so the two must change together or
    // controls would react away from where they are seen.
    inverse_ = m.inverse();
}

void Gui::scaleToReference(float width, float height) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0) || !input_) {
        logOnce(LogLevel::Warning, "gui:reference", "GUI: a reference screen needs a positive size");
        return;
    }
    // Replaces the current matrix, so call it before rotateAroundPivot. A 1920 x 1080 screen with
    // a 960 x 540 reference gives a scale of 2 on both axes.
    setMatrix(Mat4::scaling({input_->screenWidth / width, input_->screenHeight / height, 1}));
}

void Gui::rotateAroundPivot(float degrees, Vec2 pivot) {
    // The pivot is given in the current group's coordinates. Adding the group origin and applying
    // the matrix gives its place on the screen.
    const Vec2 p = apply(matrix_, pivot + (scopes_.empty() ? Vec2{} : scopes_.back().origin));
    // Screen y is down, so a positive angle about +z turns clockwise as seen.
    const float a = degrees * 3.14159265358979f / 180.0f;
    Mat4 r;
    r(0, 0) = std::cos(a);
    r(0, 1) = -std::sin(a);
    r(1, 0) = std::sin(a);
    r(1, 1) = std::cos(a);
    // Read from right to left: the existing matrix, pivot to zero, turn, pivot back. Turning last,
    // in screen pixels, keeps shapes from shearing when the existing matrix scales x and y
    // differently.
    setMatrix(Mat4::translation({p.x, p.y, 0}) * r * Mat4::translation({-p.x, -p.y, 0}) * matrix_);
}

void Gui::setSkin(std::shared_ptr<GuiSkin> s) {
    // Null selects the built-in skin, so the widgets can dereference skin_ without a check.
    skin_ = s ? std::move(s) : GuiSkin::builtin();
}

int Gui::fontSizeOf(const GuiStyle& style) const {
    return style.fontSize > 0 ? style.fontSize : std::max(1, skin_->defaultFontSize);
}

// Keeps a pointer to `in`, which must therefore stay alive and in place until the pass is over.
// The root scope has to be pushed before enterScope, which expects it.
void Gui::beginPass(const GuiInput& in) {
    input_ = &in;
    scopes_.clear();
    scopes_.push_back({kNoClip, {}, false});
    commands_.clear();
    texts_.clear();
    candidates_.clear();
    // grabOf sets the flag again when the control asks for its grab; endPass drops the grabs still
    // unmarked.
    for (Grab& g : grabs_) g.seen = false;
    wheelUsed_ = false;
    inScope_ = false;
    scope_ = 0;
    drawOrder_ = 0;
    enterScope(0);
    // enterScope(0) was called just for its defaults. Clearing the flag makes the first real scope
    // go through the full reset, even if its number is 0.
    inScope_ = false;
}

// Settles who owns each pointer once every control has been drawn. A press in pass 1 becomes a
// grab at its end, the button looks pressed from pass 2, and the pass that carries the release
// reports the click. The grab is removed only after that, so the control gets to see the release.
void Gui::endPass() {
    // Grabs end with their pointer, or when their control was not drawn this pass.
    std::erase_if(grabs_, [&](const Grab& g) {
        const GuiPointer* p = pointer(g.pointer);
        return !g.seen || !p || p->ended || !p->held;
    });
    // Runs before new presses become grabs, so it touches only grabs that their controls have
    // already had one pass to handle.
    for (Grab& g : grabs_) g.fresh = false;
    // New presses go to the topmost candidate: lowest depth, then the one drawn last.
    for (const GuiPointer& p : input_->pointers) {
        if (!p.began) continue;
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates_)
            if (c.pointer == p.id &&
                (!best || c.depth < best->depth || (c.depth == best->depth && c.order > best->order)))
                best = &c;
        // A press that hit no control makes no grab. Sliding onto a button afterwards does not
        // press it, since candidates come from new presses alone.
        if (!best) continue;
        // A pointer holds one control at a time, so an older grab under the same id has to go
        // first.
        std::erase_if(grabs_, [&](const Grab& g) { return g.pointer == p.id; });
        grabs_.push_back({p.id, best->control, true, p.position});
    }
    if (inScope_ && depth_ != 0) depths_[scope_] = depth_;
    // Lower depth on top: draw higher depths first, keeping call order among equals.
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const GuiDrawCommand& a, const GuiDrawCommand& b) { return a.depth > b.depth; });
    inScope_ = false;
}

// The scope fills the bits above 20 and the counter the lower 20: the second control of scope 3 is
// 3 * 1048576 + 2 = 3145730. Leaving out a control shifts the ids of those after it in the scope,
// which can move a running grab to a neighbour.
uint64_t Gui::nextControl() {
    return (scope_ << 20) | (++controlCounter_ & 0xFFFFF);
}

// Turns group coordinates into layout coordinates, which are still before matrix_. The origin
// already includes outer groups and scroll offsets.
Rect Gui::absolute(const Rect& r) const {
    const Vec2 o = scopes_.back().origin;
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// Taking the pointer back through the matrix lets rotated or scaled controls be tested as plain
// upright rects.
Vec2 Gui::toLayout(Vec2 screen) const {
    return apply(inverse_, screen);
}

Vec2 Gui::screenToGui(Vec2 screen) const {
    return toLayout(screen) - scopes_.back().origin;
}

// ---- pointers and claims ----

bool Gui::hit(const Rect& abs, const GuiPointer& p) const {
    // The clip is tested as well, so the part of a control scrolled out of view takes no press.
    const Vec2 l = toLayout(p.position);
    return abs.contains(l) && scopes_.back().clip.contains(l);
}

// Only notes that the control was under a new press; a later control may still cover it, so
// endPass decides. Call it after drawing the control, since drawOrder_ is what ranks it above
// earlier ones. A disabled control offers nothing and the press can go to what lies beneath.
void Gui::offer(uint64_t control, const Rect& abs) {
    if (!enabled || !input_) return;
    for (const GuiPointer& p : input_->pointers)
        if (p.began && hit(abs, p)) candidates_.push_back({p.id, control, depth_, drawOrder_});
}

const GuiPointer* Gui::pointer(int id) const {
    if (!input_) return nullptr;
    for (const GuiPointer& p : input_->pointers)
        if (p.id == id) return &p;
    return nullptr;
}

// Asking also marks the grab as seen. A control that can be held must ask in each pass, or endPass
// ends its grab.
Gui::Grab* Gui::grabOf(uint64_t control) {
    for (Grab& g : grabs_)
        if (g.control == control) {
            g.seen = true;
            return &g;
        }
    return nullptr;
}

// A disabled control gets no pointer but its grab is still marked, so it can carry on if enabled
// again while the pointer is held.
const GuiPointer* Gui::grabbed(uint64_t control) {
    const Grab* g = grabOf(control);
    return g && enabled ? pointer(g->pointer) : nullptr;
}

// ---- drawing ----

void Gui::drawQuad(const Rect& abs, const Rect& uv, std::shared_ptr<const Texture> texture, Color color,
                   int text) {
    // Counted before the clip test, so the order follows the calls and not what happens to be
    // visible.
    ++drawOrder_;
    const Rect& clip = scopes_.back().clip;
    const Rect r = intersect(abs, clip);
    if (r.width <= 0 || r.height <= 0) return;
    GuiDrawCommand c;
    c.rect = r;
    // Cutting the quad keeps the texture where it was: the uv shrinks with the rect. y down, v up.
    const float fx0 = abs.width > 0 ? (r.xMin() - abs.xMin()) / abs.width : 0;
    const float fx1 = abs.width > 0 ? (r.xMax() - abs.xMin()) / abs.width : 1;
    const float fy0 = abs.height > 0 ? (r.yMin() - abs.yMin()) / abs.height : 0;
    const float fy1 = abs.height > 0 ? (r.yMax() - abs.yMin()) / abs.height : 1;
    // With x 0..100 cut at 25, fx0 is 0.25 and a full uv starts at u0 = 0.25. Cutting the upper
    // half gives fy0 = 0.5 and vTop = 1 - 0.5 = 0.5, as v runs the other way.
    const float u0 = uv.x + uv.width * fx0, u1 = uv.x + uv.width * fx1;
    const float vTop = uv.yMax() - uv.height * fy0, vBottom = uv.yMax() - uv.height * fy1;
    c.uv = Rect::minMax(u0, vBottom, u1, vTop);
    // Corners go top left, top right, bottom right, bottom left, and cornerUv must keep that
    // order. They are cut before matrix_ applies, so the clip turns and scales with the content.
    c.corners = {Vec2{r.xMin(), r.yMin()}, Vec2{r.xMax(), r.yMin()}, Vec2{r.xMax(), r.yMax()},
                 Vec2{r.xMin(), r.yMax()}};
    c.cornerUv = {Vec2{u0, vTop}, Vec2{u1, vTop}, Vec2{u1, vBottom}, Vec2{u0, vBottom}};
    c.texture = std::move(texture);
    c.color = color;
    c.clip = clip;
    c.transform = matrix_;
    c.depth = depth_;
    c.text = text;
    commands_.push_back(std::move(c));
}

// Zero alpha in backgroundColor means "no tint" when there is an image and "draw nothing" when
// there is none.
void Gui::drawBackground(const Rect& abs, const GuiStyle& style, const GuiStyleState& state) {
    if (state.background)
        drawQuad(abs, {0, 0, 1, 1}, state.background.ptr,
                 style.backgroundColor.a > 0 ? style.backgroundColor * color_ : color_);
    else if (style.backgroundColor.a > 0)
        drawQuad(abs, {0, 0, 1, 1}, nullptr, style.backgroundColor * color_);
}

void Gui::drawText(const Rect& abs, std::string_view text, const GuiStyle& style,
                   const GuiStyleState& state) {
    if (text.empty() || !font_) return;
    FontAtlas& atlas = font_->atlas(fontSizeOf(style));
    Rect area = style.padding.shrink(abs);
    area.x += style.contentOffset.x;
    area.y += style.contentOffset.y;
    const float wrap = style.wordWrap && area.width > 0 ? area.width : 0;
    // Kept for the text record. The layout gets the two colours separately, so that colours from
    // rich-text tags are tinted by color_ too.
    const Color tinted = state.textColor * color_;
    // layout_ is one shared buffer that calcSize and calcHeight also overwrite, so nothing may
    // measure text between here and the last glyph drawn.
    layoutText(atlas, text, wrap, style.richText, state.textColor, color_, layout_);
    const int a = static_cast<int>(style.alignment);
    // Alignment counts row by row, three to a row: 5 gives column 2 and row 1, the right side at
    // middle height.
    alignText(layout_, area, a % 3, a / 3);

    // Taken before the push, so it is the index of the new record. The glyph quads carry it to
    // tell which text they belong to.
    const int index = static_cast<int>(texts_.size());
    texts_.push_back({std::string(text), abs, atlas.pixelSize(), tinted, layout_.size,
                      static_cast<int>(layout_.lines.size())});
    const bool clip = style.clipping == TextClipping::Clip;
    // A temporary scope that narrows only the clip. The origin stays, as the area is already
    // absolute.
    if (clip) scopes_.push_back({intersect(scopes_.back().clip, area), scopes_.back().origin, false});
    // Fetched after the layout, which may have added glyphs to the atlas.
    const std::shared_ptr<Texture2D>& tex = atlas.texture();
    if (outlineWidth_ > 0 && outlineColor_.a > 0) {
        // The whole rim first, so no glyph's rim covers its neighbour.
        static constexpr Vec2 kAround[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                           {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
        // Each glyph is drawn eight more times, once per direction, so 10 visible glyphs cost 90
        // quads with a rim and 10 without.
        for (Vec2 dir : kAround)
            for (const LaidGlyph& g : layout_.glyphs) {
                Rect r = g.rect;
                r.x += dir.x * outlineWidth_;
                r.y += dir.y * outlineWidth_;
                Color rim = outlineColor_;
                // The rim fades along with its glyph, including alpha from a tag or from color_.
                rim.a *= g.color.a;
                drawQuad(r, g.uv, tex, rim, index);
            }
    }
    for (const LaidGlyph& g : layout_.glyphs) drawQuad(g.rect, g.uv, tex, g.color, index);
    if (clip) scopes_.pop_back();
}

void Gui::drawStyled(const Rect& abs, std::string_view text, const GuiStyle& style, bool on, bool pressed) {
    const GuiStyleState& state =
        on ? (pressed ? style.onActive : style.onNormal) : (pressed ? style.active : style.normal);
    drawBackground(abs, style, state);
    drawText(abs, text, style, state);
}

// Measures without wrapping. The colours do not affect the size, so white will do.
Vec2 Gui::calcSize(std::string_view text, const GuiStyle& style) {
    if (!font_) return {};
    layoutText(font_->atlas(fontSizeOf(style)), text, 0, style.richText, Color::white(), Color::white(),
               layout_);
    return layout_.size + Vec2{float(style.padding.left + style.padding.right),
                               float(style.padding.top + style.padding.bottom)};
}

float Gui::calcHeight(std::string_view text, float width, const GuiStyle& style) {
    if (!font_) return 0;
    // `width` is the outer width, so padding comes off before wrapping and its vertical part is
    // added back at the end. With no room left, 0 is passed, which means no wrapping.
    const float inner = width - style.padding.left - style.padding.right;
    layoutText(font_->atlas(fontSizeOf(style)), text, inner > 0 ? inner : 0, style.richText, Color::white(),
               Color::white(), layout_);
    return layout_.size.y + style.padding.top + style.padding.bottom;
}

// ---- widgets ----

void Gui::label(const Rect& r, std::string_view text) {
    label(r, text, skin_->label);
}
void Gui::label(const Rect& r, std::string_view text, const GuiStyle& style) {
    drawStyled(absolute(r), text, style, false, false);
}
void Gui::box(const Rect& r, std::string_view text) {
    box(r, text, skin_->box);
}
void Gui::box(const Rect& r, std::string_view text, const GuiStyle& style) {
    drawStyled(absolute(r), text, style, false, false);
}
void Gui::textArea(const Rect& r, std::string_view text) {
    drawStyled(absolute(r), text, skin_->textArea, false, false);
}

// Acts on the grab given out by an earlier endPass, so a press is answered from the following pass
// on. `on` picks the look and has no effect on the result.
bool Gui::clickable(const Rect& r, std::string_view text, const GuiStyle& style, bool on, bool repeat) {
    const uint64_t id = nextControl();
    const Rect abs = absolute(r);
    bool result = false, pressed = false;
    if (const GuiPointer* p = grabbed(id)) {
        const bool inside = hit(abs, *p);
        pressed = p->held && inside;
        // A normal button fires once, when released inside; sliding off first cancels the click. A
        // repeat button is true in each pass while held inside.
        result = repeat ? pressed : (p->ended && inside);
    }
    drawStyled(abs, text, style, on, pressed);
    offer(id, abs);
    return result;
}

bool Gui::button(const Rect& r, std::string_view text) {
    return clickable(r, text, skin_->button, false, false);
}
bool Gui::button(const Rect& r, std::string_view text, const GuiStyle& style) {
    return clickable(r, text, style, false, false);
}
bool Gui::repeatButton(const Rect& r, std::string_view text) {
    return clickable(r, text, skin_->button, false, true);
}
bool Gui::repeatButton(const Rect& r, std::string_view text, const GuiStyle& style) {
    return clickable(r, text, style, false, true);
}
bool Gui::toggle(const Rect& r, bool value, std::string_view text) {
    return toggle(r, value, text, skin_->toggle);
}
bool Gui::toggle(const Rect& r, bool value, std::string_view text, const GuiStyle& style) {
    // A click returns the flipped value. Nothing is stored here, so the caller must keep the
    // result.
    return clickable(r, text, style, value, false) ? !value : value;
}

// `a` may be larger than `b`, as for a vertical slider with its maximum at the top; lo and hi
// serve only the clamp. A value that is not finite becomes lo.
float Gui::slider(const Rect& r, float value, float a, float b, const GuiStyle& track, const GuiStyle& thumb,
                  bool horizontal) {
    const uint64_t id = nextControl();
    const Rect abs = absolute(r);
    const float lo = std::min(a, b), hi = std::max(a, b);
    float v = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
    const float length = horizontal ? abs.width : abs.height;
    const float thumbFixed = horizontal ? thumb.fixedWidth : thumb.fixedHeight;
    // Without a fixed size the thumb is as long as the track is thick, but no longer than the
    // track.
    const float thumbLen = std::clamp(thumbFixed > 0 ? thumbFixed : (horizontal ? abs.height : abs.width),
                                      0.f, std::max(0.f, length));
    const float travel = length - thumbLen;
    const GuiPointer* p = grabbed(id);
    // When the thumb fills the track there is nowhere to move: the value stays, and the division
    // by travel is avoided.
    if (p && travel > 0) {
        const Vec2 l = toLayout(p->position);
        const float along = horizontal ? l.x - abs.x : l.y - abs.y;
        // The thumb centres on the pointer. On a 200 long track with a thumb of 20, travel is 180,
        // and a pointer at 100 gives (100 - 10) / 180 = 0.5.
        const float t = std::clamp((along - thumbLen * 0.5f) / travel, 0.f, 1.f);
        v = a + (b - a) * t;  // a is at the left (or top) edge
    }
    drawBackground(abs, track, p ? track.active : track.normal);
    const float t = b != a ? (v - a) / (b - a) : 0;
    const Rect thumbRect = horizontal ? Rect{abs.x + travel * t, abs.y, thumbLen, abs.height}
                                      : Rect{abs.x, abs.y + travel * t, abs.width, thumbLen};
    drawBackground(thumbRect, thumb, p ? thumb.active : thumb.normal);
    offer(id, abs);
    return v;
}

float Gui::horizontalSlider(const Rect& r, float value, float min, float max) {
    return slider(r, value, min, max, skin_->horizontalSlider, skin_->horizontalSliderThumb, true);
}
float Gui::horizontalSlider(const Rect& r, float value, float min, float max, const GuiStyle& s,
                            const GuiStyle& thumb) {
    return slider(r, value, min, max, s, thumb, true);
}
float Gui::verticalSlider(const Rect& r, float value, float top, float bottom) {
    return slider(r, value, top, bottom, skin_->verticalSlider, skin_->verticalSliderThumb, false);
}
float Gui::verticalSlider(const Rect& r, float value, float top, float bottom, const GuiStyle& s,
                          const GuiStyle& thumb) {
    return slider(r, value, top, bottom, s, thumb, false);
}

void Gui::drawTexture(const Rect& r, std::shared_ptr<const Texture> texture, ScaleMode mode) {
    if (!texture) return;
    Rect abs = absolute(r);
    Rect uv{0, 0, 1, 1};
    const float aspect = texture->height() > 0 ? float(texture->width()) / texture->height() : 1;
    const float rectAspect = abs.height > 0 ? abs.width / abs.height : 1;
    if (mode == ScaleMode::ScaleToFit) {
        // The rect is wider than the image, so the height decides: a square image in 200 x 100
        // becomes 100 wide and moves right by 50.
        if (rectAspect > aspect) {
            const float w = abs.height * aspect;
            abs = {abs.x + (abs.width - w) * 0.5f, abs.y, w, abs.height};
        } else {
            const float h = abs.width / aspect;
            abs = {abs.x, abs.y + (abs.height - h) * 0.5f, abs.width, h};
        }
    } else if (mode == ScaleMode::ScaleAndCrop) {
        // Here the rect stays full and the uv shrinks: a square image in 200 x 100 gives vh = 0.5
        // and shows v from 0.25 to 0.75, the middle half.
        if (rectAspect > aspect) {
            const float vh = aspect / rectAspect;
            uv = {0, (1 - vh) * 0.5f, 1, vh};
        } else {
            const float uw = rectAspect / aspect;
            uv = {(1 - uw) * 0.5f, 0, uw, 1};
        }
    }
    drawQuad(abs, uv, std::move(texture), color_);
}

void Gui::drawTextureWithTexCoords(const Rect& r, std::shared_ptr<const Texture> texture, const Rect& uv) {
    if (texture) drawQuad(absolute(r), uv, std::move(texture), color_);
}

// Coordinates inside count from the group's top-left corner. The clip can only shrink, since it is
// cut with the enclosing one.
void Gui::beginGroup(const Rect& r) {
    const Rect abs = absolute(r);
    scopes_.push_back({intersect(scopes_.back().clip, abs), abs.position(), false});
}

void Gui::endGroup() {
    // The root scope must stay, and a scroll view can be closed only by endScrollView.
    if (scopes_.size() <= 1 || scopes_.back().scroll) {
        logOnce(LogLevel::Warning, "gui:endgroup", "GUI: endGroup without a matching beginGroup");
        return;
    }
    scopes_.pop_back();
}

float Gui::scrollbar(uint64_t id, const Rect& track, bool horizontal, float scroll, float maxScroll,
                     float page, float thumbFraction, const GuiStyle& bar, const GuiStyle& thumb) {
    const float start = horizontal ? track.x : track.y;
    const float length = horizontal ? track.width : track.height;
    const float thumbLength = length * thumbFraction;
    const float travel = length - thumbLength;
    // Maps a scroll value to the thumb's start. A track of 100 with a fraction of 0.25 has a thumb
    // of 25 and a travel of 75; scroll 100 of 300 puts it 25 along.
    auto thumbStart = [&](float s) { return start + (maxScroll > 0 ? travel * s / maxScroll : 0); };
    auto along = [&](Vec2 screen) {
        const Vec2 l = toLayout(screen);
        return horizontal ? l.x : l.y;
    };
    bool dragging = false;
    // Uses grabOf and not grabbed, because the choice made on the press is written into the grab
    // for later passes.
    Grab* g = grabOf(id);
    const GuiPointer* p = g && enabled ? pointer(g->pointer) : nullptr;
    if (p) {
        // Done once per press, so a press beside the thumb moves by a single page however long it
        // is held.
        if (g->fresh) {
            // Decided on where the press was, against the thumb as it was drawn then.
            const float at = along(g->press), from = thumbStart(scroll);
            g->onThumb = at >= from && at <= from + thumbLength;
            // Where on the thumb the press landed. Subtracting it while dragging keeps that spot
            // under the pointer, so the thumb does not jump.
            g->anchor = at - from;
            if (!g->onThumb) scroll += at < from ? -page : page;
        }
        if (g->onThumb && p->held && travel > 0) {
            // The reverse of thumbStart: with a travel of 75 and a maximum of 300, a pointer 60
            // along and an anchor of 10 give 50 / 75 * 300 = 200.
            scroll = (along(p->position) - g->anchor - start) / travel * maxScroll;
            dragging = true;
        }
    }
    scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.f, 0.f, maxScroll);
    drawBackground(track, bar, p ? bar.active : bar.normal);
    const float at = thumbStart(scroll);
    const Rect thumbRect = horizontal ? Rect{at, track.y, thumbLength, track.height}
                                      : Rect{track.x, at, track.width, thumbLength};
    drawBackground(thumbRect, thumb, dragging ? thumb.active : thumb.normal);
    offer(id, track);
    return scroll;
}

Vec2 Gui::beginScrollView(const Rect& position, Vec2 scroll, const Rect& view, bool alwaysHorizontal,
                          bool alwaysVertical) {
    // Both bars take a control id whether they show or not, so later controls keep theirs.
    const uint64_t id = nextControl(), hBar = nextControl(), vBar = nextControl();
    const Rect abs = absolute(position);
    const GuiStyle& hs = skin_->horizontalScrollbar;
    const GuiStyle& vs = skin_->verticalScrollbar;
    const float barH = hs.fixedHeight > 0 ? hs.fixedHeight : 12;
    const float barV = vs.fixedWidth > 0 ? vs.fixedWidth : 12;
    bool needH = alwaysHorizontal || view.width > abs.width;
    bool needV = alwaysVertical || view.height > abs.height;
    // One bar takes room from the other direction. A 100 x 200 view in a 100 x 100 area needs the
    // vertical bar, which leaves 88 of width with a 12 wide bar, so the horizontal one is needed
    // too.
    if (needV && !needH) needH = view.width > abs.width - barV;
    if (needH && !needV) needV = view.height > abs.height - barH;
    const Rect inner{abs.x, abs.y, abs.width - (needV ? barV : 0), abs.height - (needH ? barH : 0)};
    const Vec2 maxScroll{std::max(0.f, view.width - inner.width), std::max(0.f, view.height - inner.height)};

    if (const GuiPointer* p = grabbed(id)) {
        if (p->held) {
            // The content follows the pointer: moving it up shows what is further down.
            const Vec2 now = toLayout(p->position), before = toLayout(p->position - p->delta);
            // Both end points are converted and then subtracted, so the matrix's scale and
            // rotation count but its translation cancels out.
            scroll -= now - before;
        }
    }
    if (enabled && !wheelUsed_ && input_ && input_->wheel != 0) {
        const Vec2 m = toLayout(input_->mousePosition);
        // The first scroll view under the mouse, in call order, uses the wheel for the whole pass.
        // The clip test leaves out one whose visible part is elsewhere.
        if (inner.contains(m) && scopes_.back().clip.contains(m)) {
            scroll.y -= input_->wheel * kWheelStep;
            wheelUsed_ = true;
        }
    }
    // Clamped before the bars are drawn, so they place their thumbs from a valid value; NaN and
    // infinity go back to 0.
    scroll.x = std::clamp(std::isfinite(scroll.x) ? scroll.x : 0.f, 0.f, maxScroll.x);
    scroll.y = std::clamp(std::isfinite(scroll.y) ? scroll.y : 0.f, 0.f, maxScroll.y);

    drawBackground(abs, skin_->scrollView, skin_->scrollView.normal);
    if (needH) {
        const float frac = view.width > 0 ? std::min(1.f, inner.width / view.width) : 1;
        scroll.x = scrollbar(hBar, {inner.x, inner.yMax(), inner.width, barH}, true, scroll.x, maxScroll.x,
                             inner.width, frac, hs, skin_->horizontalScrollbarThumb);
    }
    if (needV) {
        const float frac = view.height > 0 ? std::min(1.f, inner.height / view.height) : 1;
        scroll.y = scrollbar(vBar, {inner.xMax(), inner.y, barV, inner.height}, false, scroll.y, maxScroll.y,
                             inner.height, frac, vs, skin_->verticalScrollbarThumb);
    }
    // Offered before the contents are drawn, so a control inside ranks higher and takes the press;
    // a press on bare content drags the view.
    offer(id, inner);
    // Puts the view's corner at the inner corner, moved back by the scroll: with inner.y = 10,
    // view.y = 0 and scroll.y = 50, a control at y = 60 lands at 20. The flag marks the scope for
    // endScrollView.
    scopes_.push_back(
        {intersect(scopes_.back().clip, inner), inner.position() - scroll - view.position(), true});
    return scroll;
}

void Gui::endScrollView() {
    if (scopes_.size() <= 1 || !scopes_.back().scroll) {
        logOnce(LogLevel::Warning, "gui:endscroll", "GUI: endScrollView without a matching beginScrollView");
        return;
    }
    scopes_.pop_back();
}

Rect Gui::window(int id, const Rect& r, const std::function<void(int)>& contents, std::string_view title) {
    return window(id, r, contents, title, skin_->window);
}

Rect Gui::window(int id, const Rect& r, const std::function<void(int)>& contents, std::string_view title,
                 const GuiStyle& style) {
    const uint64_t control = nextControl();
    Rect moved = r;
    // Moves by this pass's pointer delta alone, so the caller must pass the returned rect in next
    // time or the window springs back.
    if (const GuiPointer* p = grabbed(control); p && p->held) {
        const Vec2 now = toLayout(p->position), before = toLayout(p->position - p->delta);
        moved.x += now.x - before.x;
        moved.y += now.y - before.y;
    }
    const Rect abs = absolute(moved);
    drawBackground(abs, style, style.normal);
    // The title sits in the top padding band.
    GuiStyle titleStyle = style;
    titleStyle.padding = {style.padding.left, style.padding.right, 2, 0};
    drawText({abs.x, abs.y, abs.width, float(std::max(style.padding.top, 1))}, title, titleStyle,
             style.normal);
    offer(control, abs);  // before the contents, so a control inside takes a press first
    // Remembered so that the window's scope can be closed whatever the contents opened.
    const size_t depth = scopes_.size();
    scopes_.push_back({intersect(scopes_.back().clip, abs), abs.position(), false});
    if (contents) contents(id);
    if (scopes_.size() != depth + 1) {
        logOnce(LogLevel::Warning, "gui:window", "GUI: a window's contents left a group open");
    }
    // Drops the window's own scope together with those the contents left open, while keeping at
    // least the root.
    scopes_.resize(std::max<size_t>(depth, 1));
    return moved;
}

// ---- the service ----

GuiSystem& GuiSystem::install(World& w) {
    if (GuiSystem* s = of(w)) return *s;
    RenderSystem::install(w);
    return *w.addService(std::make_unique<GuiSystem>(w));
}

GuiSystem::GuiSystem(World& w) : world_(&w), ui_(std::make_unique<UiSystem>(w)) {}
GuiSystem::~GuiSystem() = default;

void GuiSystem::buildInput(World& w) {
    Input& in = w.input();
    RenderSystem* rs = RenderSystem::of(w);
    // Without a render system, as in headless runs, a 1280 x 720 screen is assumed.
    input_.screenWidth = rs ? rs->screenWidth() : 1280;
    input_.screenHeight = rs ? rs->screenHeight() : 720;
    const float h = static_cast<float>(input_.screenHeight);
    // Input has y up and the GUI y down: on a 720 high screen, y = 700 becomes 20. Deltas only
    // change sign, as the height cancels out.
    auto toGui = [h](Vec2 p) { return Vec2{p.x, h - p.y}; };
    input_.pointers.clear();
    for (const Touch& t : in.touches()) {
        GuiPointer p;
        p.id = t.fingerId;
        p.position = toGui(t.position);
        p.delta = {t.deltaPosition.x, -t.deltaPosition.y};
        p.began = t.phase == TouchPhase::Began;
        p.ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // A pointer is never ended and held at once; clickable relies on this to tell a click from
        // a press still going on.
        p.held = !p.ended;
        input_.pointers.push_back(p);
    }
    // With the mouse acting as a finger it is already listed above.
    if (!in.mouseAsFinger() && (in.getMouseButton(0) || in.getMouseButtonDown(0) || in.getMouseButtonUp(0))) {
        // The mouse is listed on the release frame as well, or controls would miss `ended` and no
        // click would be reported.
        GuiPointer p;
        p.id = GuiPointer::kMouse;
        p.position = toGui(in.mousePosition());
        p.delta = {in.mouseDelta().x, -in.mouseDelta().y};
        p.began = in.getMouseButtonDown(0);
        p.ended = in.getMouseButtonUp(0);
        p.held = in.getMouseButton(0) && !p.ended;
        input_.pointers.push_back(p);
    }
    input_.mousePosition = toGui(in.mousePosition());
    input_.wheel = in.wheelDelta();
}

void GuiSystem::ensurePass(World& w) {
    // Comparing the frame as well starts a new pass when the last one was left open in an earlier
    // frame.
    if (passOpen_ && passFrame_ == w.time().frameCount) return;
    beginGui(w);
}

void GuiSystem::beginGui(World& w) {
    buildInput(w);
    passFrame_ = w.time().frameCount;
    passOpen_ = true;
    gui_.beginPass(input_);
}

void GuiSystem::endGui(World& w) {
    // Frames in which nothing called Gui::of still need a pass, so that input is fresh for the UI
    // system and old grabs are dropped.
    if (!passOpen_) beginGui(w);
    gui_.endPass();
    passOpen_ = false;
    ++passes_;
    // Swapping hands over the finished lists without copying. Gui gets the old buffers, which
    // beginPass clears, so these results stay readable until the next endGui.
    drawList_.swap(gui_.commands_);
    texts_.swap(gui_.texts_);
    ui_->run(input_, drawList_);
    // The render system draws the list over the cameras when one is there; headless tests read it here.
    if (auto* rs = RenderSystem::of(w)) {
        std::vector<OverlayQuad> quads;
        quads.reserve(drawList_.size());
        for (const GuiDrawCommand& c : drawList_) {
            OverlayQuad q;
            for (int i = 0; i < 4; ++i) {
                // The matrix is applied only here; the clip is already cut into the corners, so
                // the overlay quads need neither.
                Vec3 p = c.transform.multiplyPoint3x4({c.corners[i].x, c.corners[i].y, 0});
                q.corners[i] = {p.x, p.y};
                q.uv[i] = c.cornerUv[i];
            }
            q.color = c.color;
            q.texture = c.texture;
            quads.push_back(std::move(q));
        }
        rs->submitOverlay(std::move(quads));
    }
}

void GuiSystem::activeChanged(World&, Object& o) {
    ui_->activeChanged(o);
}

}  // namespace pf

// Sections: placement; quads of images and texts; buttons; the system (layout, pointers, drawing);
// registration.
#include "platform/gui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/font.h"
#include "platform/gui/gui.h"
#include "platform/gui/screen_picture.h"
#include "platform/runtime/world.h"

namespace pf {

namespace {

// Every retained quad carries this clip rect, which reaches far beyond any screen on all sides.
constexpr Rect kNoClip{-1e7f, -1e7f, 2e7f, 2e7f};

Vec2 apply(const Mat4& m, Vec2 p) {
    Vec3 r = m.multiplyPoint3x4({p.x, p.y, 0});
    return {r.x, r.y};
}

// A quad from points in element space (y up), given top-left, top-right, bottom-right, bottom-left.
void pushQuad(std::vector<GuiDrawCommand>& out, const Mat4& m, int screenHeight, const Vec2 (&p)[4],
              const Vec2 (&uv)[4], std::shared_ptr<const Texture> texture, Color color) {
    // The corners keep the exact turned shape, while rect and uv are only the boxes around it.
    // Bounds start inverted so that the first corner replaces them all.
    GuiDrawCommand c;
    const float h = static_cast<float>(screenHeight);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    float u0 = 1e30f, v0 = 1e30f, u1 = -1e30f, v1 = -1e30f;
    for (int i = 0; i < 4; ++i) {
        const Vec2 s = apply(m, p[i]);
        // Flips to GUI pixels: on a screen 600 high, y = 50 from the bottom becomes 550 from the
        // top.
        c.corners[i] = {s.x, h - s.y};
        c.cornerUv[i] = uv[i];
        x0 = std::min(x0, c.corners[i].x), x1 = std::max(x1, c.corners[i].x);
        y0 = std::min(y0, c.corners[i].y), y1 = std::max(y1, c.corners[i].y);
        u0 = std::min(u0, uv[i].x), u1 = std::max(u1, uv[i].x);
        v0 = std::min(v0, uv[i].y), v1 = std::max(v1, uv[i].y);
    }
    c.rect = Rect::minMax(x0, y0, x1, y1);
    c.uv = Rect::minMax(u0, v0, u1, v1);
    c.texture = std::move(texture);
    c.color = color;
    c.clip = kNoClip;
    c.retained = true;
    out.push_back(std::move(c));
}

void pushRect(std::vector<GuiDrawCommand>& out, const Mat4& m, int screenHeight, const Rect& r,
              const Rect& uv, const std::shared_ptr<const Texture>& texture, Color color) {
    // Position and uv corners must be listed in the same order; the uv's yMax goes with the upper
    // edge.
    const Vec2 p[4] = {
        {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}, {r.xMin(), r.yMin()}};
    const Vec2 t[4] = {
        {uv.xMin(), uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.yMin()}, {uv.xMin(), uv.yMin()}};
    pushQuad(out, m, screenHeight, p, t, texture, color);
}

}  // namespace

// ---- placement ----

Rect RectTransform::placeIn(const Rect& parent) const {
    // In a 200 x 100 parent at (0, 0), both anchors at (0.5, 0.5) give an empty box at (100, 50).
    // With sizeDelta (100, 20), a central pivot and anchoredPosition (10, 0), the pivot lands on
    // (110, 50) and the rect is {60, 40, 100, 20}.
    const Vec2 aMin{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
    const Vec2 aMax{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
    const Vec2 size = aMax - aMin + sizeDelta;
    const Vec2 pivotAt =
        aMin + Vec2{(aMax.x - aMin.x) * pivot.x, (aMax.y - aMin.y) * pivot.y} + anchoredPosition;
    return {pivotAt.x - size.x * pivot.x, pivotAt.y - size.y * pivot.y, size.x, size.y};
}

// The inverse of offsetMin and offsetMax for the current pivot, so set the pivot first. Offsets
// (10, 10) and (-10, -10) with a central pivot give sizeDelta (-20, -20) and anchoredPosition (0,
// 0): a margin of 10 inside stretched anchors.
void RectTransform::setOffsets(Vec2 lo, Vec2 hi) {
    sizeDelta = hi - lo;
    anchoredPosition = lo + Vec2{sizeDelta.x * pivot.x, sizeDelta.y * pivot.y};
}

// Zero offsets make placeIn return the parent's rect whatever the pivot is, so the pivot is left
// alone.
void RectTransform::fillParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    setOffsets({0, 0}, {0, 0});
}

// ---- quads of images and texts ----

void UiImage::setFillAmount(float f) {
    // NaN would pass through clamp unchanged, so anything not finite becomes 0, positive infinity
    // included.
    fillAmount_ = std::isfinite(f) ? std::clamp(f, 0.f, 1.f) : 0.f;
}

void UiImage::appendQuads(const Rect& r, const Mat4& m, int screenHeight, std::vector<GuiDrawCommand>& out) {
    std::shared_ptr<const Texture> tex = sprite.texture.ptr;
    Rect uv{0, 0, 1, 1};
    if (tex) {
        if (sprite.rect.width <= 0 || sprite.rect.height <= 0 || tex->width() <= 0 || tex->height() <= 0)
            return;
        const float w = static_cast<float>(tex->width()), h = static_cast<float>(tex->height());
        // The sprite's rect is in texture pixels: {64, 32, 128, 64} of a 256 x 128 texture gives
        // uv {0.25, 0.25, 0.5, 0.5}. The test above keeps the divisors above zero.
        uv = {sprite.rect.x / w, sprite.rect.y / h, sprite.rect.width / w, sprite.rect.height / h};
    }
    if (type == ImageType::Simple) {
        pushRect(out, m, screenHeight, r, uv, tex, color);
        return;
    }
    // Clamped again because reflect binds the field itself, so a value can arrive without passing
    // through setFillAmount.
    const float f = std::clamp(fillAmount_, 0.f, 1.f);
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        // Rect and uv are cut by the same share, so the image is cropped and not squeezed. At 0.25
        // from the right, a 200 wide rect keeps its last 50 pixels and the last quarter of its uv.
        Rect part = r, partUv = uv;
        if (fillMethod == FillMethod::Horizontal) {
            part.width *= f;
            partUv.width *= f;
            if (fillOrigin == 1) {
                part.x = r.xMax() - part.width;
                partUv.x = uv.xMax() - partUv.width;
            }
        } else {
            part.height *= f;
            partUv.height *= f;
            if (fillOrigin == 1) {
                part.y = r.yMax() - part.height;
                partUv.y = uv.yMax() - partUv.height;
            }
        }
        pushRect(out, m, screenHeight, part, partUv, tex, color);
        return;
    }
    // Radial: a fan from the centre over the boundary points the sweep passes, one triangle per quad
    // (the last corner repeated). Angles in degrees counter-clockwise from +x in the unit square.
    const float start = fillOrigin == 1 ? 0.f : fillOrigin == 2 ? 90.f : fillOrigin == 3 ? 180.f : 270.f;
    const float sweep = f * 360.0f;
    // Finds where a ray from the centre leaves the unit square. Dividing by the larger of the two
    // components puts that one exactly 0.5 from the centre: 0 degrees gives (1, 0.5) and 45
    // degrees gives (1, 1).
    auto onEdge = [](float deg) {
        const float a = deg * 3.14159265358979f / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        const float t = 0.5f / std::max(std::fabs(c), std::fabs(s));
        return Vec2{0.5f + c * t, 0.5f + s * t};
    };
    auto angleAt = [&](float along) { return fillClockwise ? start - along : start + along; };
    // Distances along the sweep, in degrees: 0, up to four corners, then the end, so at most six
    // entries.
    float stops[8];
    int n = 0;
    stops[n++] = 0;
    float corners[4];
    int nc = 0;
    // The square's corners need stops of their own, or a triangle would cut straight across them.
    // Half a clockwise fill from the bottom sweeps 180 and keeps 135 and 45, found in that order,
    // hence the sort below.
    for (float c : {45.f, 135.f, 225.f, 315.f}) {
        float d = fillClockwise ? start - c : c - start;
        // Wraps into 0..360 even when negative, as fmod keeps the sign: -45 becomes 315.
        d = std::fmod(std::fmod(d, 360.f) + 360.f, 360.f);
        if (d > 0 && d < sweep) corners[nc++] = d;
    }
    // At most four: an insertion sort (std::sort here trips a false array-bounds warning at -O2).
    for (int i = 1; i < nc; ++i)
        for (int j = i; j > 0 && corners[j] < corners[j - 1]; --j) std::swap(corners[j], corners[j - 1]);
    for (int i = 0; i < nc; ++i) stops[n++] = corners[i];
    stops[n++] = sweep;
    // Both mappings take the same unit point, so the texture stays in place while the wedge opens.
    auto toRect = [&](Vec2 unit) { return Vec2{r.x + unit.x * r.width, r.y + unit.y * r.height}; };
    auto toUv = [&](Vec2 unit) { return Vec2{uv.x + unit.x * uv.width, uv.y + unit.y * uv.height}; };
    const Vec2 centre{0.5f, 0.5f};
    // For that half fill the stops 0, 45, 135 and 180 give three triangles covering the left half:
    // bottom middle to lower-left corner, to upper-left corner, to top middle.
    for (int i = 0; i + 1 < n; ++i) {
        const Vec2 a = onEdge(angleAt(stops[i])), b = onEdge(angleAt(stops[i + 1]));
        const Vec2 p[4] = {toRect(centre), toRect(a), toRect(b), toRect(b)};
        const Vec2 t[4] = {toUv(centre), toUv(a), toUv(b), toUv(b)};
        pushQuad(out, m, screenHeight, p, t, tex, color);
    }
}

void UiText::appendQuads(const Rect& r, const Mat4& m, int screenHeight, std::vector<GuiDrawCommand>& out) {
    auto font = Font::defaultFont();
    if (!font || text.empty()) return;
    FontAtlas& atlas = font->atlas(fontSize);
    // Shared by all texts drawn on this thread, so its contents last only until the next one is
    // laid out.
    thread_local TextLayout layout;
    layoutText(atlas, text, wordWrap ? r.width : 0, richText, color, Color::white(), layout);
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, giving column 2 and
    // row 1. Reordering the enum would break this.
    const int a = static_cast<int>(alignment);
    alignText(layout, {0, 0, r.width, r.height}, a % 3, a / 3);  // y down from the rect's top
    std::shared_ptr<const Texture> tex = atlas.texture();
    for (const LaidGlyph& g : layout.glyphs) {
        // Turns the layout's y-down glyph rect into y up: with the rect's top at 100, a glyph at y
        // 10 and 12 high spans 78 to 90.
        const Rect placed{r.x + g.rect.x, r.yMax() - g.rect.yMax(), g.rect.width, g.rect.height};
        pushRect(out, m, screenHeight, placed, g.uv, tex, g.color);
    }
}

// ---- buttons ----

void UiButton::click() {
    // Actions with an empty message are skipped.
    for (const UiAction& a : onClickMessages)
        if (!a.message.empty()) world().send(a.target, Op(a.message));
    // A listener removed during the click therefore still runs this time, and one added waits for
    // the next click.
    auto copy = listeners_;  // a listener may add or remove listeners
    for (auto& fn : copy)
        if (fn) fn();
}

void UiButton::onPointerDown(const PointerEvent&) {
    // A press while not interactable is not remembered, so enabling the button before the release
    // does not make it click.
    pressed_ = interactable;
}

void UiButton::onPointerUp(const PointerEvent& e) {
    // Cleared before click() runs, so listeners already see pressed() as false.
    const bool was = pressed_;
    pressed_ = false;
    if (was && !e.canceled && interactable && e.current == gameObject()) click();
}

// ---- the system ----

void Canvas::awake() {
    if (GuiSystem* g = GuiSystem::of(world())) g->ui().addCanvas(*this);
}

UiSystem::UiSystem(World& w) : world_(&w) {
    // Picks up canvases that exist before this system does; later ones add themselves in awake.
    for (Canvas* c : w.findObjectsOfType<Canvas>(true)) addCanvas(*c);
}

void UiSystem::addCanvas(Canvas& c) {
    // Keeps each canvas listed once, since a second entry would lay it out and draw it twice.
    for (const Ref<Canvas>& r : canvases_)
        if (r.get() == &c) return;
    canvases_.emplace_back(&c);
}

namespace {

// Where an object sits in the scene's pre-order: the sibling index of each object from the root down (an
// ancestor's path is a prefix of its descendants', so it sorts first).
std::vector<size_t> scenePath(const Object& o, const std::vector<Object*>& roots) {
    // The third child of the second root gets {1, 2}. The walk goes upwards, so the indices are
    // collected in reverse and turned round at the end.
    std::vector<size_t> key;
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
        const Transform* p = t->parent();
        if (p) {
            const auto kids = p->children();
            key.push_back(static_cast<size_t>(std::find(kids.begin(), kids.end(), t) - kids.begin()));
        } else {
            key.push_back(
                static_cast<size_t>(std::find(roots.begin(), roots.end(), &t->object()) - roots.begin()));
        }
    }
    std::reverse(key.begin(), key.end());
    return key;
}

}  // namespace

void UiSystem::layoutChildren(Transform& t, Object& canvas, const Rect& parent, const Mat4& pm,
                              Object* handler) {
    // Each object's graphic is added before its children are visited, so children draw over their
    // parent and are hit before it.
    for (Transform* child : t.children()) {
        Object& o = child->object();
        if (!o.activeInHierarchy() || o.isPendingDestroy()) continue;
        if (o.getComponent<Canvas>()) continue;  // a nested canvas is laid out on its own
        // Without an enabled RectTransform the child takes over the parent's rect and matrix, and
        // its own scale and rotation are ignored.
        Rect r = parent;
        Mat4 m = pm;
        if (RectTransform* rt = o.getComponent<RectTransform>(); rt && rt->enabled()) {
            r = rt->placeIn(parent);
            const Vec2 p{r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y};
            const Vec3 s = child->localScale();
            // Applied from right to left: the pivot moves to the origin, the element is scaled and
            // turned, the pivot moves back, then the parent's matrix follows. The pivot thus stays
            // put. Scaling z by 1 keeps a zero z scale from making the matrix impossible to
            // invert.
            m = pm * Mat4::translation({p.x, p.y, 0}) * Mat4::rotation(child->localRotation()) *
                Mat4::scaling({s.x, s.y, 1}) * Mat4::translation({-p.x, -p.y, 0});
            rt->laidRect_ = r;
            rt->laidMatrix_ = m;
            // The added 1 keeps frame 0 distinct from the 0 that laidOut() reads as never laid
            // out.
            rt->laidFrame_ = world_->time().frameCount + 1;
        }
        // The nearest handler wins: a text inside a button passes its presses to the button unless
        // it carries an enabled handler itself.
        Object* h = handler;
        for (auto& c : o.components())
            if (Object::castTo<PointerHandler>(c.get()) && c->enabled() && !c->isPendingDestroy()) h = &o;
        if (UiGraphic* g = o.getComponent<UiGraphic>())
            elements_.push_back({Ref<Object>(&o), Ref<UiGraphic>(g), Ref<Object>(h), r, m, m.inverse()});
        layoutChildren(*child, canvas, r, m, h);
    }
}

void UiSystem::layout(int screenW, int screenH) {
    elements_.clear();
    // Destroyed canvases must go first, as the loop below uses each pointer without a null test.
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
    struct Entry {
        Canvas* canvas;
        std::vector<size_t> path;
        size_t component;  // index on its object
    };
    std::vector<Entry> drawn;
    std::vector<Object*> roots;
    for (const Ref<Canvas>& r : canvases_) {
        Canvas* c = r.get();
        if (!c->enabled() || c->isPendingDestroy() || !c->object().activeInHierarchy()) continue;
        if (roots.empty()) roots = world_->rootObjects();
        const auto& comps = c->object().components();
        size_t index = 0;
        while (index < comps.size() && comps[index].get() != c) ++index;
        // Sort keys are worked out once per canvas here, not again in each comparison.
        drawn.push_back({c, scenePath(c->object(), roots), index});
    }
    // By sorting order, then in scene order.
    std::sort(drawn.begin(), drawn.end(), [](const Entry& a, const Entry& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder)
            return a.canvas->sortingOrder < b.canvas->sortingOrder;
        // Paths compare index by index, so {0} comes before {0, 2}, which comes before {1}.
        if (a.path != b.path) return a.path < b.path;
        return a.component < b.component;
    });
    for (const Entry& e : drawn) {
        Canvas* c = e.canvas;
        const float s = c->scaleFactor > 0 ? c->scaleFactor : 1;
        // The root is in canvas pixels: a screen 800 wide at scale 2 gives a root 400 wide, which
        // the matrix scales back to 800. A scale of 0 or less counts as 1, which also avoids
        // dividing by zero.
        const Rect root{0, 0, screenW / s, screenH / s};
        const Mat4 m = Mat4::scaling({s, s, 1});
        Object& o = c->object();
        Object* h = nullptr;
        for (auto& comp : o.components())
            if (Object::castTo<PointerHandler>(comp.get()) && comp->enabled()) h = &o;
        if (UiGraphic* g = o.getComponent<UiGraphic>())
            elements_.push_back({Ref<Object>(&o), Ref<UiGraphic>(g), Ref<Object>(h), root, m, m.inverse()});
        layoutChildren(o.transform(), o, root, m, h);
    }
}

Object* UiSystem::graphicAt(Vec2 screen) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        UiGraphic* g = it->graphic.get();
        if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
        // The point is taken back into the element's own unrotated space, so turned elements are
        // hit by their real outline. The whole rect counts, including the unfilled part of a
        // filled image.
        if (it->rect.contains(apply(it->inverse, screen))) return &g->object();
    }
    return nullptr;
}

Object* UiSystem::handlerAt(Vec2 screen) const {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        UiGraphic* g = it->graphic.get();
        // Graphics that take no pointers are passed over, but the first one hit settles the
        // answer: a plain image over a button returns null, not the button.
        if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
        if (it->rect.contains(apply(it->inverse, screen))) return it->handler.get();  // the top one blocks
    }
    return nullptr;
}

void UiSystem::sendDown(Object& target, const PointerEvent& e) {
    // Goes by index and reads the list afresh each turn, because a handler may add components and
    // invalidate an iterator.
    for (size_t i = 0; i < target.components().size(); ++i) {
        Component* c = target.components()[i].get();
        auto* h = Object::castTo<PointerHandler>(c);
        if (h && c->enabled() && !c->isPendingDestroy())
            world_->guarded(*c, "onPointerDown", [&] { h->onPointerDown(e); });
    }
}

void UiSystem::sendUp(Object& target, const PointerEvent& e) {
    for (size_t i = 0; i < target.components().size(); ++i) {
        Component* c = target.components()[i].get();
        auto* h = Object::castTo<PointerHandler>(c);
        // Tested at release time: a component disabled since the press gets no up, which is why
        // UiButton clears its own flag in onDisable.
        if (h && c->enabled() && !c->isPendingDestroy())
            world_->guarded(*c, "onPointerUp", [&] { h->onPointerUp(e); });
    }
}

void UiSystem::run(const GuiInput& in, std::vector<GuiDrawCommand>& out) {
    // Hit tests need elements placed for this frame, so layout comes before the pointers.
    layout(in.screenWidth, in.screenHeight);
    layoutFrame_ = world_->time().frameCount;
    const float h = static_cast<float>(in.screenHeight);
    // A pressed object destroyed since gets nothing more.
    std::erase_if(pressed_, [](const auto& kv) { return !kv.second.target; });
    for (const GuiPointer& p : in.pointers) {
        const Vec2 screen{p.position.x, h - p.position.y};
        if (p.ended) {
            auto it = pressed_.find(p.id);
            // A release whose press hit no handler has no entry and is dropped.
            if (it == pressed_.end()) continue;
            // Copied and erased before sending, so a handler that deactivates the object cannot
            // cause a second, canceled up through activeChanged.
            Press press = it->second;
            pressed_.erase(it);
            Object* target = press.target.get();
            if (!target) continue;
            PointerEvent e{p.id, screen, press.pressPosition, press.target, Ref<Object>(handlerAt(screen)),
                           false};
            sendUp(*target, e);
        } else if (p.began) {
            Object* target = handlerAt(screen);
            if (!target) continue;
            // Recorded before sending, so if the handler deactivates the object, activeChanged
            // finds the press and cancels it.
            pressed_[p.id] = {Ref<Object>(target), screen};
            PointerEvent e{p.id, screen, screen, Ref<Object>(target), Ref<Object>(target), false};
            sendDown(*target, e);
        }
    }
    // Handlers may have moved, shown or hidden things: draw what is there now.
    layout(in.screenWidth, in.screenHeight);
    // Elements are in drawing order, back to front. A disabled graphic is left out, but its
    // children are elements of their own and still draw.
    for (const Element& e : elements_)
        if (UiGraphic* g = e.graphic.get(); g && g->isActiveAndEnabled())
            g->appendQuads(e.rect, e.matrix, in.screenHeight, out);
}

void UiSystem::activeChanged(Object& o) {
    if (o.activeInHierarchy()) return;
    // Matches are copied out first, as erasing entries and running handlers would disturb a loop
    // over the map. Two fingers on one object give two canceled ups.
    std::vector<std::pair<int, Press>> hit;
    for (auto& [id, press] : pressed_)
        if (press.target.get() == &o) hit.emplace_back(id, press);
    for (auto& [id, press] : hit) {
        pressed_.erase(id);
        // No pointer input is at hand here, so the press position stands in for the current one.
        // The canceled flag keeps UiButton from clicking.
        PointerEvent e{id, press.pressPosition, press.pressPosition, press.target, Ref<Object>(), true};
        sendUp(o, e);
    }
}

// ---- registration ----

void registerGuiComponents() {
    registerGuiStyleTypes();
    // These strings are the enum values' registered names, so renaming one affects any data that
    // uses it.
    registerEnum<ImageType>({{"simple", ImageType::Simple}, {"filled", ImageType::Filled}});
    registerEnum<FillMethod>({{"horizontal", FillMethod::Horizontal},
                              {"vertical", FillMethod::Vertical},
                              {"radial360", FillMethod::Radial360}});
    registerComponent<Canvas>();
    registerComponent<RectTransform>();
    registerComponent<UiGraphic>();
    registerComponent<UiImage>();
    registerComponent<UiText>();
    registerComponent<UiButton>();
    registerComponent<ScreenPicture>();
}

}  // namespace pf

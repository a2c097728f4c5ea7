// Sections: backends by name; registration of components; the frame (particles, culling and drawing,
// visibility events, present); screenshots.
#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/base/log.h"
#include "platform/render/image_io.h"
#include "platform/render/null_render_backend.h"

namespace pf {
namespace {

// The map is built on the first call, so a registration made during static initialisation in
// another source file still finds it ready.
std::map<std::string, RenderBackendFactory>& backendFactories() {
    static std::map<std::string, RenderBackendFactory> f = {
        {"null", [] { return std::unique_ptr<RenderBackend>(new NullRenderBackend()); }}};
    return f;
}

// Frustum planes (a, b, c, d) with inside where a x + b y + c z + d >= 0, from a GL clip matrix.
struct Frustum {
    Vec4 planes[6];
};

// A point is inside GL clip space when -w <= x, y, z <= w. Row 3 plus row 0 applied to a point
// gives w + x, which is negative beyond the left plane; the others follow as right, bottom, top,
// near and far. The planes are not normalised, which is fine because only the sign of the result
// is used.
Frustum frustumOf(const Mat4& clip) {
    const Vec4 r0 = clip.row(0), r1 = clip.row(1), r2 = clip.row(2), r3 = clip.row(3);
    return {{r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2}};
}

// The reach is the box's half-size measured along the plane normal, so a box is rejected only when
// its innermost corner is outside. For plane (1, 0, 0, 1), a centre at x = -3 with extent 1 gives
// -3 + 1 + 1 = -1 and is culled; extent 2 gives 0 and is kept. The test is conservative: a box
// just outside a frustum corner can pass all six planes.
bool intersects(const Frustum& f, const Bounds& b) {
    for (const Vec4& p : f.planes) {
        const float reach =
            std::abs(p.x) * b.extents.x + std::abs(p.y) * b.extents.y + std::abs(p.z) * b.extents.z;
        if (p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w + reach < 0) return false;
    }
    return true;
}

// Relies on the enumerators being declared from weakest to strongest: a Soft light under a Hard
// quality level yields Hard.
LightShadows weaker(LightShadows a, LightShadows b) {
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

}  // namespace

void registerRenderBackend(const std::string& name, RenderBackendFactory factory) {
    // A later registration under the same name replaces the earlier one, including the built-in
    // "null".
    backendFactories()[name] = std::move(factory);
}

std::unique_ptr<RenderBackend> createRenderBackend(const std::string& name) {
    auto& f = backendFactories();
    auto it = f.find(name);
    if (it == f.end()) {
        std::string known;
        for (auto& [n, fn] : f) known += (known.empty() ? "" : ", ") + n;
        logError("Unknown render backend '" + name + "' (known: " + known + ")");
        return nullptr;
    }
    return it->second();
}

RenderSystem& RenderSystem::install(World& w) {
    if (auto* r = of(w)) return *r;
    return *w.addService(std::make_unique<RenderSystem>(w));
}

RenderSystem::RenderSystem(World& w) : world_(&w), backend_(std::make_unique<NullRenderBackend>()) {}

RenderSystem::~RenderSystem() = default;

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
    // The old backend received beginFrame for any open frame, so the new one must not get
    // drawOverlay and present for it.
    frameOpen_ = false;
}

NullRenderBackend* RenderSystem::nullBackend() {
    return dynamic_cast<NullRenderBackend*>(backend_.get());
}

template <class T>
void RenderSystem::compact(std::vector<Ref<T>>& list) {
    // Drops handles whose component is gone. The remaining entries keep their order, which
    // insertInOrder depends on.
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}

template <class T>
void RenderSystem::insertInOrder(std::vector<Ref<T>>& list, T& item) {
    // Components usually register in creation order; only late creation hooks (objects inactive at
    // creation) land in the middle.
    if (list.empty() || (list.back() && list.back()->order() < item.order())) {
        list.push_back(Ref<T>(&item));
        return;
    }
    // Dead handles must go first, because the binary search below dereferences the entries it
    // visits.
    compact(list);
    // Registering twice is harmless. An item already at the end also arrives here, since its order
    // is equal to the last one and not greater.
    for (auto& r : list)
        if (r.get() == &item) return;
    // Finds the first entry with a higher order: with 1, 4, 9 in the list, an item of order 6 goes
    // before 9.
    auto pos = std::upper_bound(list.begin(), list.end(), item.order(),
                                [](uint64_t order, const Ref<T>& r) { return order < r->order(); });
    list.insert(pos, Ref<T>(&item));
}

void RenderSystem::addCamera(Camera& c) {
    insertInOrder(cameras_, c);
}
void RenderSystem::addRenderer(Renderer& r) {
    insertInOrder(renderers_, r);
}
void RenderSystem::addLight(Light& l) {
    insertInOrder(lights_, l);
}
void RenderSystem::addParticleSystem(ParticleSystem& p) {
    insertInOrder(particles_, p);
}

// The first match in scene order wins, whatever the cameras' depth values are; null when no
// active, enabled camera carries the tag.
Camera* RenderSystem::mainCamera() {
    for (auto& ref : cameras_) {
        Camera* c = ref.get();
        if (c && c->isActiveAndEnabled() && c->object().compareTag("MainCamera")) return c;
    }
    return nullptr;
}

std::vector<Camera*> RenderSystem::cameras() {
    std::vector<Camera*> out;
    for (auto& ref : cameras_)
        if (Camera* c = ref.get(); c && c->isActiveAndEnabled()) out.push_back(c);
    // Cameras with a texture target come first, so a screen camera can show this frame's image.
    // The sort is stable, so cameras of equal depth stay in scene order.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        const bool at = static_cast<bool>(a->targetTexture), bt = static_cast<bool>(b->targetTexture);
        if (at != bt) return at;
        return a->depth < b->depth;
    });
    return out;
}

std::vector<Light*> RenderSystem::lights() {
    std::vector<Light*> out;
    for (auto& ref : lights_)
        if (Light* l = ref.get(); l && l->isActiveAndEnabled()) out.push_back(l);
    return out;
}

// Hands out pooled meshes by position; render() rewinds the position each frame. A mesh is cleared
// when it is handed out again, so a pointer kept longer will see its contents replaced. The pool
// grows to the largest number used in one frame and does not shrink.
std::shared_ptr<Mesh> RenderSystem::scratchMesh() {
    if (scratchUsed_ < scratch_.size()) {
        auto& m = scratch_[scratchUsed_++];
        m->clear();
        return m;
    }
    auto m = std::make_shared<Mesh>();
    m->setName("Dynamic");
    scratch_.push_back(m);
    ++scratchUsed_;
    return m;
}

CameraView RenderSystem::makeView(const Camera& c) const {
    CameraView v;
    v.camera = &c;
    v.worldToCamera = c.worldToCameraMatrix();
    v.projection = c.projectionMatrix();
    v.position = c.transform().position();
    v.forward = c.transform().forward();
    v.pixelRect = c.pixelRect();
    v.targetWidth = c.targetWidth();
    v.targetHeight = c.targetHeight();
    v.target = c.targetTexture.get();
    v.clearFlags = c.clearFlags;
    v.backgroundColor = c.backgroundColor;
    v.orthographic = c.orthographic;
    v.nearClip = c.effectiveNear();
    v.farClip = c.effectiveFar();
    return v;
}

FrameInfo RenderSystem::makeFrameInfo() {
    FrameInfo f;
    f.frame = world_->time().frameCount;
    f.screenWidth = screenWidth();
    f.screenHeight = screenHeight();
    f.settings = settings_;
    f.qualityLevel = quality_.level();
    f.quality = quality_.current();
    for (Light* l : lights()) {
        LightInfo li;
        li.light = l;
        li.type = l->type;
        li.position = l->transform().position();
        li.direction = l->transform().forward();
        li.color = l->color;
        li.intensity = l->intensity;
        li.range = l->range;
        li.spotAngle = l->spotAngle;
        li.renderMode = l->renderMode;
        li.shadows = weaker(l->shadows, f.quality.shadows);
        f.lights.push_back(li);
    }
    return f;
}

void RenderSystem::animate(World&, float dt) {
    compact(particles_);
    // Tests only whether the object is active, so a disabled particle system on an active object
    // still advances.
    for (auto& ref : particles_)
        if (ParticleSystem* p = ref.get(); p && p->object().activeInHierarchy()) p->simulate(dt);
}

// Matrices and bounds are gathered once, then each camera culls and draws from that list, and
// visibility is compared after the last camera. Events go out at the very end because handlers may
// destroy components, and the entries hold raw pointers.
void RenderSystem::render(World& w) {
    compact(renderers_);
    compact(cameras_);
    compact(lights_);
    scratchUsed_ = 0;
    backend_->beginFrame(makeFrameInfo());
    frameOpen_ = true;
    ++rendered_;

    struct Entry {
        Renderer* renderer;
        Mat4 localToWorld;
        Bounds bounds;
        int layer;
    };
    std::vector<Entry> entries;
    entries.reserve(renderers_.size());
    for (auto& ref : renderers_) {
        Renderer* r = ref.get();
        if (!r) continue;
        // Reset before the enabled test, so a renderer that was just disabled counts as unseen and
        // its object still gets the invisible event.
        r->visibleNow_ = false;
        if (!r->isActiveAndEnabled()) continue;
        Mat4 m = localToWorldMatrix(r->transform());
        // A renderer that reports no bounds is left out: it is neither drawn nor counted as
        // visible.
        if (auto b = r->worldBounds(m)) entries.push_back({r, m, *b, r->object().layer()});
    }

    std::vector<DrawCommand> draws;
    for (Camera* cam : cameras()) {
        const CameraView view = makeView(*cam);
        // An empty pixel rect skips the camera entirely: no clear, no draws, and nothing becomes
        // visible through it.
        if (view.pixelRect.width <= 0 || view.pixelRect.height <= 0) continue;
        // The product maps world space to clip space, so the planes come out in world space like
        // the bounds they are tested against.
        const Frustum frustum = frustumOf(view.projection * view.worldToCamera);
        draws.clear();
        for (Entry& e : entries) {
            if (!cam->showsLayer(e.layer) || !intersects(frustum, e.bounds)) continue;
            e.renderer->visibleNow_ = true;
            // One renderer may append several commands or none. Remembering the start lets the
            // loop below give all of its commands the same depth, replacing whatever appendDraws
            // put there.
            const size_t first = draws.size();
            e.renderer->appendDraws(view, e.localToWorld, *this, draws);
            const float depth = view.worldToCamera.multiplyPoint3x4(e.bounds.center).z;
            for (size_t i = first; i < draws.size(); ++i) draws[i].viewDepth = depth;
        }
        backend_->drawCamera(view, draws);
        if (!view.target && !debugLines_.empty()) backend_->drawDebugLines(view, debugLines_);
        if (view.target) view.target->markRendered();
    }

    // Changes are collected first and sent later: a handler that creates a renderer may insert
    // into renderers_ and invalidate this loop.
    std::vector<std::pair<Ref<Renderer>, bool>> changes;
    for (auto& ref : renderers_) {
        Renderer* r = ref.get();
        if (!r) continue;
        if (!r->object().activeInHierarchy()) {
            // With the flag cleared, the object gets a fresh onBecameVisible if it is seen after
            // being activated again.
            r->visible_ = false;  // an inactive object gets no callbacks
            continue;
        }
        if (r->visibleNow_ != r->visible_) {
            r->visible_ = r->visibleNow_;
            changes.emplace_back(ref, r->visible_);
        }
    }
    sendVisibility(w, changes);
}

void RenderSystem::sendVisibility(World& w, const std::vector<std::pair<Ref<Renderer>, bool>>& changes) {
    for (const auto& [ref, visible] : changes) {
        Renderer* r = ref.get();
        // An earlier handler may have destroyed or deactivated this object. Its flag is already
        // updated, so the event is dropped, not postponed.
        if (!r || !r->object().activeInHierarchy()) continue;
        // Handlers may add, remove or destroy components: walk a snapshot by handle.
        std::vector<Ref<Component>> targets;
        for (auto& c : r->object().components())
            if (!c->isPendingDestroy()) targets.emplace_back(c.get());
        for (const Ref<Component>& t : targets) {
            Component* c = t.get();
            // Checked again for each component, since the handler just run may have destroyed the
            // next one or deactivated the object.
            if (!c || !c->object().activeInHierarchy()) continue;
            if (visible)
                w.guarded(*c, "onBecameVisible", [c] { c->onBecameVisible(); });
            else
                w.guarded(*c, "onBecameInvisible", [c] { c->onBecameInvisible(); });
        }
    }
}

void RenderSystem::endFrame(World&) {
    // Without a preceding render() nothing is presented, and submitted quads wait for the next
    // open frame.
    if (!frameOpen_) return;
    frameOpen_ = false;
    backend_->drawOverlay(overlay_);
    // Quads last for one frame and must be submitted again, unlike the debug lines, which stay
    // until replaced.
    overlay_.clear();
    backend_->present();
}

namespace {

// Enlarges the image in place by repeating pixels, updating the buffer and both sizes together.
// The factor is limited to 8 and to what keeps both sides within kMaxSide; zero or a negative
// factor becomes 1.
bool upscaled(std::vector<uint8_t>& rgba, int& w, int& h, int factor) {
    int maxFactor =
        std::max(1, std::min(Texture2D::kMaxSide / std::max(w, 1), Texture2D::kMaxSide / std::max(h, 1)));
    int f = std::clamp(factor, 1, std::min(8, maxFactor));
    if (f != factor)
        logWarning("Screenshot size factor " + std::to_string(factor) + " out of range; using " +
                   std::to_string(f));
    if (f == 1) return true;
    const int W = w * f, H = h * f;
    std::vector<uint8_t> out(static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Integer division picks the source pixel: at factor 3, output columns 3 to 5 all read
            // source column 1. Row order is unchanged, so the bottom row stays first.
            const uint8_t* s =
                &rgba[(static_cast<size_t>(y / f) * static_cast<size_t>(w) + static_cast<size_t>(x / f)) * 4];
            std::copy(s, s + 4,
                      &out[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4]);
        }
    rgba = std::move(out);
    w = W;
    h = H;
    return true;
}

}  // namespace

std::shared_ptr<Texture2D> RenderSystem::captureScreenshotTexture(int superSize) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!backend_->readPixels(px, w, h)) {
        logError("Screenshot: no frame has been presented yet");
        return nullptr;
    }
    // May change w and h, so the texture below is created at the enlarged size.
    upscaled(px, w, h, superSize);
    auto t = Texture2D::fromRGBA(w, h, std::move(px));
    if (t) t->setName("Screenshot");
    return t;
}

bool RenderSystem::captureScreenshot(const std::string& path, int superSize) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!backend_->readPixels(px, w, h)) {
        logError("Screenshot " + path + ": no frame has been presented yet");
        return false;
    }
    upscaled(px, w, h, superSize);
    std::string error;
    if (!writePngFile(path, w, h, px, error)) {
        logError("Screenshot: " + error);
        return false;
    }
    return true;
}

}  // namespace pf

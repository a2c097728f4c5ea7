// Sections: input geometry from colliders; the bake; queries; the agents' pass.
#include "platform/services/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/services/nav_mesh_agent.h"

namespace pf {
namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;

struct InputMesh {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;  // per triangle: walkable candidate (to be slope-tested) or blocking

    int vertex(Vec3 p) {
        verts.insert(verts.end(), {p.x, p.y, p.z});
        return static_cast<int>(verts.size() / 3) - 1;
    }
    // Winds the triangle so that its normal, as the navigation builder computes it, points along `outward`:
    // the builder tests slopes on that normal.
    void triangle(int a, int b, int c, Vec3 outward, bool walkable) {
        auto at = [&](int i) { return Vec3{verts[i * 3], verts[i * 3 + 1], verts[i * 3 + 2]}; };
        Vec3 n = cross(at(b) - at(a), at(c) - at(a));
        if (dot(n, outward) < 0) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
        areas.push_back(walkable ? 1 : RC_NULL_AREA);
    }
};

// Corners by bit: 0 x, 1 y, 2 z (set: the high side).
void addBoxCorners(InputMesh& m, const Vec3 (&c)[8], bool walkable) {
    int base = static_cast<int>(m.verts.size() / 3);
    Vec3 mid;
    for (const Vec3& p : c) {
        m.vertex(p);
        mid += p * 0.125f;
    }
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (auto& f : faces) {
        Vec3 out = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) * 0.25f - mid;
        m.triangle(base + f[0], base + f[1], base + f[2], out, walkable);
        m.triangle(base + f[0], base + f[2], base + f[3], out, walkable);
    }
}

void addBox(InputMesh& m, const Transform& t, Vec3 center, Vec3 size, bool walkable) {
    Vec3 h = size * 0.5f, c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = t.transformPoint({center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                                 center.z + ((i & 4) ? h.z : -h.z)});
    addBoxCorners(m, c, walkable);
}

void addTerrain(InputMesh& m, const TerrainCollider& tc, bool walkable) {
    const Transform& t = tc.transform();
    int n = std::max(tc.resolution, 2);
    float cw = tc.size.x / static_cast<float>(n - 1), cl = tc.size.z / static_cast<float>(n - 1);
    int base = static_cast<int>(m.verts.size() / 3);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            size_t i = static_cast<size_t>(z) * n + x;
            float h = i < tc.heights.size() ? tc.heights[i] : 0.f;
            m.vertex(
                t.transformPoint({static_cast<float>(x) * cw, h * tc.size.y, static_cast<float>(z) * cl}));
        }
    Vec3 up = t.transformDirection(Vec3::up());
    // Split as the physics' height field is, from (x + 1, z) to (x, z + 1).
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            int a = base + z * n + x, b = a + 1, c = a + n, d = c + 1;
            m.triangle(a, b, c, up, walkable);
            m.triangle(b, d, c, up, walkable);
        }
}

void addMesh(InputMesh& m, const MeshCollider& mc, bool walkable) {
    const Transform& t = mc.transform();
    int base = static_cast<int>(m.verts.size() / 3);
    for (Vec3 v : mc.vertices) m.vertex(t.transformPoint(v));
    int nv = static_cast<int>(mc.vertices.size());
    for (size_t i = 0; i + 2 < mc.triangles.size(); i += 3) {
        int a = mc.triangles[i], b = mc.triangles[i + 1], c = mc.triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        // Kept as wound: the front face is the one the builder sees.
        m.tris.insert(m.tris.end(), {base + a, base + b, base + c});
        m.areas.push_back(walkable ? 1 : RC_NULL_AREA);
    }
}

// Static colliders only: anything on a body moves and would leave a stale hole or floor.
void collect(World& w, const NavMeshBuildSettings& s, InputMesh& m, int& walkableCount) {
    for (Collider* c : w.findObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger || c->attachedRigidbody()) continue;
        uint32_t bit = 1u << (c->object().layer() & 31);
        bool walkable = (s.walkableMask & bit) != 0;
        if (!walkable && !(s.obstacleMask & bit)) continue;
        if (!c->validate().empty()) continue;
        size_t before = m.tris.size();
        switch (c->kind()) {
            case ColliderKind::Box: {
                auto& b = static_cast<BoxCollider&>(*c);
                addBox(m, b.transform(), b.center, b.size, walkable);
                break;
            }
            case ColliderKind::Terrain:
                addTerrain(m, static_cast<TerrainCollider&>(*c), walkable);
                break;
            case ColliderKind::Mesh:
                addMesh(m, static_cast<MeshCollider&>(*c), walkable);
                break;
            case ColliderKind::Sphere:
            case ColliderKind::Capsule: {
                // Their boxes: close enough for the props they are on, and never walked on.
                Bounds b = c->bounds();
                Vec3 lo = b.min(), hi = b.max(), corners[8];
                for (int i = 0; i < 8; ++i)
                    corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
                addBoxCorners(m, corners, false);
                continue;
            }
        }
        if (walkable && m.tris.size() > before) ++walkableCount;
    }
}

Vec3 fromDt(const float* p) {
    return {p[0], p[1], p[2]};
}

}  // namespace

struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;

    Impl() {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    ~Impl() { reset(); }
    void reset() {
        if (query) dtFreeNavMeshQuery(query);
        if (mesh) dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
        polygons = 0;
    }
    dtPolyRef nearest(Vec3 p, Vec3 extents, Vec3& out) const {
        float c[3] = {p.x, p.y, p.z}, e[3] = {extents.x, extents.y, extents.z}, q[3] = {p.x, p.y, p.z};
        dtPolyRef ref = 0;
        if (dtStatusFailed(query->findNearestPoly(c, e, &filter, &ref, q))) return 0;
        if (ref) out = fromDt(q);
        return ref;
    }
};

std::string NavMeshBuildSettings::validate() const {
    auto bad = [](float v) { return !std::isfinite(v) || v <= 0; };
    if (bad(agentRadius)) return "agentRadius must be positive";
    if (bad(agentHeight)) return "agentHeight must be positive";
    if (!std::isfinite(agentMaxClimb) || agentMaxClimb < 0) return "agentMaxClimb must not be negative";
    if (!std::isfinite(agentMaxSlope) || agentMaxSlope < 0 || agentMaxSlope >= 90)
        return "agentMaxSlope must lie in [0, 90)";
    if (bad(cellSize)) return "cellSize must be positive";
    if (bad(cellHeight)) return "cellHeight must be positive";
    if (bad(maxEdgeLength)) return "maxEdgeLength must be positive";
    if (bad(maxSimplificationError)) return "maxSimplificationError must be positive";
    if (!std::isfinite(minRegionArea) || minRegionArea < 0) return "minRegionArea must not be negative";
    if (!std::isfinite(mergeRegionArea) || mergeRegionArea < 0) return "mergeRegionArea must not be negative";
    if (!std::isfinite(detailSampleDistance) || detailSampleDistance < 0)
        return "detailSampleDistance must not be negative";
    if (bad(detailSampleMaxError)) return "detailSampleMaxError must be positive";
    if (agentRadius / cellSize >= 254) return "agentRadius is too large for cellSize";
    return {};
}

// ---- service ----

NavMesh& NavMesh::install(World& w) {
    if (auto* n = of(w)) return *n;
    return *w.addService(std::make_unique<NavMesh>(w));
}

NavMesh::NavMesh(World& w) : world_(&w), impl_(std::make_unique<Impl>()) {
    // A mesh belongs to the scene it was baked from. Services live as long as their world, and the world's
    // listener list goes before its services do, so the listener is never removed.
    w.addSceneUnloadListener(this, [this] { clear(); });
}

NavMesh::~NavMesh() = default;

bool NavMesh::hasMesh() const {
    return impl_->mesh != nullptr;
}

int NavMesh::polygonCount() const {
    return impl_->polygons;
}

void NavMesh::clear() {
    if (!impl_->mesh) return;
    impl_->reset();
    ++version_;
}

// ---- the bake ----

bool NavMesh::bake(const NavMeshBuildSettings& s) {
    clear();
    ++version_;
    std::string why = s.validate();
    if (!why.empty()) {
        logError("Navigation mesh not baked: " + why);
        return false;
    }
    settings_ = s;
    InputMesh in;
    int walkable = 0;
    collect(*world_, s, in, walkable);
    if (walkable == 0) {
        logWarning("Navigation mesh not baked: no static collider on a walkable layer");
        return false;
    }
    int nv = static_cast<int>(in.verts.size() / 3), nt = static_cast<int>(in.tris.size() / 3);

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(in.verts.data(), nv, cfg.bmin, cfg.bmax);
    // Head room above the highest floor, so its spans are not cut by the box.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 16000 || cfg.height > 16000) {
        logError("Navigation mesh not baked: the scene is too large for cellSize " +
                 std::to_string(s.cellSize));
        return false;
    }

    rcContext ctx(false);
    auto fail = [](const char* step) {
        logError(std::string("Navigation mesh not baked: ") + step + " failed");
        return false;
    };
    struct Owned {
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Owned() {
            rcFreeHeightField(hf);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } o;
    if (!o.hf || !o.chf || !o.cset || !o.pmesh || !o.dmesh) return fail("allocation");
    if (!rcCreateHeightfield(&ctx, *o.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("heightfield");
    // Walkable candidates keep their area only where the slope allows; blockers stay null but still fill
    // the spans they cover, so nothing is walkable under or inside them.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.verts.data(), nv, in.tris.data(), nt,
                            areas.data());
    for (int i = 0; i < nt; ++i)
        if (in.areas[static_cast<size_t>(i)] == RC_NULL_AREA) areas[static_cast<size_t>(i)] = RC_NULL_AREA;
    if (!rcRasterizeTriangles(&ctx, in.verts.data(), nv, in.tris.data(), areas.data(), nt, *o.hf,
                              cfg.walkableClimb))
        return fail("rasterization");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *o.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *o.hf);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *o.hf, *o.chf))
        return fail("compaction");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *o.chf)) return fail("erosion");
    if (!rcBuildDistanceField(&ctx, *o.chf)) return fail("distance field");
    if (!rcBuildRegions(&ctx, *o.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");
    if (!rcBuildContours(&ctx, *o.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *o.cset))
        return fail("contours");
    if (!rcBuildPolyMesh(&ctx, *o.cset, cfg.maxVertsPerPoly, *o.pmesh)) return fail("polygons");
    if (!rcBuildPolyMeshDetail(&ctx, *o.pmesh, *o.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                               *o.dmesh))
        return fail("detail mesh");
    if (o.pmesh->npolys == 0) {
        logWarning("Navigation mesh not baked: no walkable area left after the agent's clearance");
        return false;
    }
    for (int i = 0; i < o.pmesh->npolys; ++i)
        o.pmesh->flags[i] = o.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = o.pmesh->verts;
    p.vertCount = o.pmesh->nverts;
    p.polys = o.pmesh->polys;
    p.polyAreas = o.pmesh->areas;
    p.polyFlags = o.pmesh->flags;
    p.polyCount = o.pmesh->npolys;
    p.nvp = o.pmesh->nvp;
    p.detailMeshes = o.dmesh->meshes;
    p.detailVerts = o.dmesh->verts;
    p.detailVertsCount = o.dmesh->nverts;
    p.detailTris = o.dmesh->tris;
    p.detailTriCount = o.dmesh->ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    rcVcopy(p.bmin, o.pmesh->bmin);
    rcVcopy(p.bmax, o.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return fail("mesh data (too many vertices?)");
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        dtFreeNavMesh(mesh);
        return fail("mesh set-up");
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, 4096))) {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        return fail("query set-up");
    }
    impl_->mesh = mesh;
    impl_->query = query;
    impl_->polygons = o.pmesh->npolys;
    logInfo("Navigation mesh baked: " + std::to_string(impl_->polygons) + " polygons from " +
            std::to_string(nt) + " triangles");
    return true;
}

// ---- queries ----

std::optional<Vec3> NavMesh::samplePosition(Vec3 p) const {
    if (!impl_->mesh) return p;
    Vec3 out = p;
    if (!impl_->nearest(p, searchExtents, out)) return std::nullopt;
    return out;
}

NavPath NavMesh::findPath(Vec3 from, Vec3 to) const {
    NavPath path;
    if (!impl_->mesh) {
        path.status = NavPathStatus::Complete;
        path.corners = {from, to};
        return path;
    }
    Vec3 start = from, end = to;
    // The agent stands on the mesh: a small box around its feet finds its polygon.
    Vec3 near{settings_.agentRadius * 2 + 0.5f, settings_.agentHeight, settings_.agentRadius * 2 + 0.5f};
    dtPolyRef startRef = impl_->nearest(from, near, start);
    dtPolyRef endRef = impl_->nearest(to, searchExtents, end);
    if (!startRef || !endRef) return path;
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
    float s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
    dtStatus st =
        impl_->query->findPath(startRef, endRef, s, e, &impl_->filter, polys, &count, kMaxPathPolys);
    if (dtStatusFailed(st) || count == 0) return path;
    bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[count - 1] != endRef;
    if (partial) {
        // Aim for the point of the last reachable polygon nearest the goal.
        float c[3];
        bool over = false;
        if (dtStatusSucceed(impl_->query->closestPointOnPoly(polys[count - 1], e, c, &over))) end = fromDt(c);
        e[0] = end.x;
        e[1] = end.y;
        e[2] = end.z;
    }
    float corners[kMaxCorners * 3];
    int n = 0;
    if (dtStatusFailed(
            impl_->query->findStraightPath(s, e, polys, count, corners, nullptr, nullptr, &n, kMaxCorners)) ||
        n == 0)
        return path;
    path.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    for (int i = 0; i < n; ++i) path.corners.push_back(fromDt(corners + i * 3));
    if (path.corners.size() == 1) path.corners.push_back(path.corners.front());
    return path;
}

std::optional<Vec3> NavMesh::projectToSurface(Vec3 p) const {
    if (!impl_->mesh) return std::nullopt;
    float c[3] = {p.x, p.y, p.z}, e[3] = {0.05f, settings_.agentHeight, 0.05f}, q[3];
    dtPolyRef ref = 0;
    bool over = false;
    if (dtStatusFailed(impl_->query->findNearestPoly(c, e, &impl_->filter, &ref, q, &over)) || !ref || !over)
        return std::nullopt;
    float h = q[1];
    impl_->query->getPolyHeight(ref, c, &h);
    return Vec3{p.x, h, p.z};
}

Vec3 NavMesh::moveAlongSurface(Vec3 from, Vec3 to) const {
    if (!impl_->mesh) return to;
    Vec3 start = from;
    Vec3 near{settings_.agentRadius * 2 + 0.5f, settings_.agentHeight, settings_.agentRadius * 2 + 0.5f};
    dtPolyRef ref = impl_->nearest(from, near, start);
    if (!ref) return from;
    constexpr int kMaxVisited = 16;
    float s[3] = {start.x, start.y, start.z}, e[3] = {to.x, to.y, to.z}, r[3];
    dtPolyRef visited[kMaxVisited];
    int n = 0;
    if (dtStatusFailed(
            impl_->query->moveAlongSurface(ref, s, e, &impl_->filter, r, visited, &n, kMaxVisited)))
        return from;
    Vec3 out = fromDt(r);
    float h = out.y;
    if (n > 0 && dtStatusSucceed(impl_->query->getPolyHeight(visited[n - 1], r, &h))) out.y = h;
    return out;
}

// ---- the agents' pass ----

namespace {

// An agent as the others see it in one pass.
struct Mover {
    Vec3 position;  // world, metres
    float radius = 0;
    Vec3 velocity;  // desired, world m/s
    int priority = 50;
    bool moving = false;
};

Vec3 ground(Vec3 v) {
    return {v.x, 0, v.z};
}

// Reciprocal steering on the ground plane: for every other agent that it would pass closer than the
// clearance within the horizon, the agent turns away from where that one will be at the closest approach,
// fast enough to open its share of the missing gap by then. Shares follow the priorities: the agent with
// the higher value (less important) takes the whole gap, equals split it, the other ignores it; an agent
// standing still is gone round by the mover alone. The result keeps the desired speed at most; empty when
// nothing is in the way.
std::optional<Vec3> avoidance(const std::vector<Mover>& all, size_t self) {
    constexpr float kHorizon = 2;       // seconds an agent looks ahead
    constexpr float kClearance = 1.2f;  // times the sum of the radii: the gap aimed for
    constexpr float kReaction = 0.25f;  // seconds: the shortest time a gap is asked to open in
    const Mover& a = all[self];
    const float speed = a.velocity.length();
    if (!a.moving || speed <= 0) return std::nullopt;
    Vec3 correction;
    for (size_t j = 0; j < all.size(); ++j) {
        if (j == self) continue;
        const Mover& b = all[j];
        const float share = !b.moving || a.priority > b.priority ? 1.f : a.priority < b.priority ? 0.f : 0.5f;
        if (share == 0) continue;
        const float need = (a.radius + b.radius) * kClearance;
        const Vec3 p = ground(b.position - a.position);
        const Vec3 v = ground(a.velocity - (b.moving ? b.velocity : Vec3{}));
        const float vv = dot(v, v), dist = p.length();
        if (dist > need + std::sqrt(vv) * kHorizon) continue;
        const float t = vv > 1e-8f ? std::clamp(dot(p, v) / vv, 0.f, kHorizon) : 0.f;
        if (t <= 0 && dist >= need) continue;  // clear and not closing in
        const Vec3 s = p - v * t;              // the other agent, seen from this one, at the closest approach
        const float gap = s.length();
        if (gap >= need) continue;
        // Head on, both turn to their own right, which takes them to opposite sides.
        const Vec3 away = gap > 1e-4f ? s * (-1 / gap) : Vec3{a.velocity.z, 0, -a.velocity.x}.normalized();
        correction += away * (share * (need - gap) / std::max(t, kReaction));
    }
    if (correction == Vec3{}) return std::nullopt;
    Vec3 steered = a.velocity + correction;
    if (steered.length() > speed) steered = steered.normalized() * speed;
    return steered;
}

}  // namespace

void NavMesh::addAgent(NavMeshAgent& a) {
    Ref<NavMeshAgent> r(&a);
    if (std::find(agents_.begin(), agents_.end(), r) == agents_.end()) agents_.push_back(r);
}

void NavMesh::removeAgent(NavMeshAgent& a) {
    std::erase(agents_, Ref<NavMeshAgent>(&a));
}

void NavMesh::animate(World&, float dt) {
    std::erase_if(agents_, [](const Ref<NavMeshAgent>& r) { return !r; });
    if (!hasMesh()) {
        // The straight-line fallback: each agent on its own, no avoidance.
        // By index: an agent's step never adds agents, but stays safe if one is removed meanwhile.
        for (size_t i = 0; i < agents_.size(); ++i)
            if (NavMeshAgent* a = agents_[i].get())
                if (a->isActiveAndEnabled()) a->step(*this, dt);
        return;
    }
    // Every agent's wish first, then each steers around the others as they stood: the result does not
    // depend on the order of the agents.
    std::vector<Ref<NavMeshAgent>> live;
    std::vector<Mover> movers;
    std::vector<bool> walking;
    for (const Ref<NavMeshAgent>& r : agents_) {
        NavMeshAgent* a = r.get();
        if (!a || !a->isActiveAndEnabled()) continue;
        const bool walks = a->prepare(*this, dt);
        live.push_back(r);
        walking.push_back(walks);
        movers.push_back({a->transform().position(), std::max(a->radius, 0.f), a->desiredVelocity(),
                          std::clamp(a->avoidancePriority, 0, 99), walks && a->want_ > 0});
    }
    for (size_t i = 0; i < live.size(); ++i) {
        NavMeshAgent* a = live[i].get();
        if (!a || !walking[i]) continue;
        a->move(*this, dt, avoidance(movers, i));
    }
}

}  // namespace pf

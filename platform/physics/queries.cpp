// Ray casts, sphere casts and overlaps. Bullet finds the candidates; each collider is then judged on its
// own: layer mask, trigger flag, active and not pending, and a collider that contains the query's start is
// not reported.
//
// Sections: judging a candidate; the hit record; rays; sphere casts; overlaps.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/physics/physics_internal.h"

namespace pf {

namespace {

bool reportTriggers(const PhysicsWorld& w, QueryTriggers t) {
    return t == QueryTriggers::Collide || (t == QueryTriggers::Default && w.queriesHitTriggers);
}

// Judged on the component itself, not on the bits of the last sync: a flag written since is honoured.
bool acceptable(const Collider& c, uint32_t mask, bool triggers) {
    if (!resolveComponent(c.handle())) return false;  // pending destruction
    if (!c.isActiveAndEnabled()) return false;
    if (!(mask & (1u << (c.object().layer() & 31)))) return false;
    if (c.isTrigger && !triggers) return false;
    return true;
}

// The broadphase's cheap test. Layers are in the bits (layer writes re-sync); the trigger flag is not
// trusted here because a plain field write does not re-sync. A compound's children may sit on other
// layers: they are judged one by one.
bool mayReport(const btBroadphaseProxy* proxy, uint32_t mask) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o || o->getUserIndex3() < 0) return false;
    int bits = o->getUserIndex3();
    return (bits & kBitCompound) || (mask & (1u << (bits & kLayerMask)));
}

// The collider behind a Bullet result. The children of a body whose component is pending destruction
// are still found until the body's record goes at the end of the frame; their hits name no body then.
ColRec* colliderAt(PhysicsWorld::Impl& im, const btCollisionObject* o, int child) {
    if (ColRec* r = im.colliderOf(o, child)) return r;
    if (!(o->getUserIndex3() & kBitCompound) || child < 0) return nullptr;
    RawHandle h{static_cast<uint32_t>(o->getUserIndex()), static_cast<uint32_t>(o->getUserIndex2())};
    for (auto& [seq, b] : im.bodies)
        if (b->handle == h && b->body.get() == o && child < static_cast<int>(b->children.size()))
            return b->children[child];
    return nullptr;
}

// Bullet sweeps see both sides of a triangle; our meshes and terrain have a front only. `normal` points
// from the surface toward the swept sphere.
bool onFrontSide(const ColRec& r, const btCollisionObject& o, int triangle, const btVector3& normal) {
    const Collider& c = *r.collider;
    if (c.kind() == ColliderKind::Terrain)
        return normal.dot(o.getWorldTransform().getBasis().getColumn(1)) >= 0;
    if (c.kind() != ColliderKind::Mesh || static_cast<const MeshCollider&>(c).convex) return true;
    size_t i = static_cast<size_t>(triangle) * 3;
    if (triangle < 0 || i + 2 >= r.meshIndices.size()) return true;
    for (size_t k = 0; k < 3; ++k)
        if (static_cast<size_t>(r.meshIndices[i + k]) >= r.meshVertices.size()) return true;
    auto at = [&](size_t k) { return o.getWorldTransform() * r.meshVertices[r.meshIndices[i + k]]; };
    btVector3 a = at(0), b = at(1), cc = at(2);
    // Clockwise seen from the front in our left-handed frame: (b - a) x (c - a) points to the front.
    return (b - a).cross(cc - a).dot(normal) >= 0;
}

// Where a ray enters a box, as a fraction of from..to, with the face's world normal. Bullet rounds a box's
// edges by its margin: near an edge (within 4 cm) its ray meets the box up to 4 cm late.
std::optional<std::pair<float, btVector3>> boxEntry(const btBoxShape& box, const btTransform& world,
                                                    const btVector3& from, const btVector3& to) {
    btTransform inv = world.inverse();
    btVector3 a = inv * from, d = inv.getBasis() * (to - from);
    btVector3 h = box.getHalfExtentsWithMargin();
    float t0 = 0, t1 = 1, sign = 0;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(a[i]) > h[i]) return std::nullopt;
            continue;
        }
        float ta = (-h[i] - a[i]) / d[i], tb = (h[i] - a[i]) / d[i], s = -1;
        if (ta > tb) {
            std::swap(ta, tb);
            s = 1;
        }
        if (ta > t0) {
            t0 = ta;
            axis = i;
            sign = s;
        }
        t1 = std::min(t1, tb);
        if (t0 > t1) return std::nullopt;
    }
    if (axis < 0) return std::nullopt;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    return std::make_pair(t0, world.getBasis() * n);
}

// The Bullet shape of a collider and where it sits in the world.
std::pair<const btCollisionShape*, btTransform> shapeInWorld(const ColRec& r, const btCollisionObject& o) {
    if (r.body && r.body->compound && r.childIndex >= 0 &&
        r.childIndex < r.body->compound->getNumChildShapes())
        return {r.body->compound->getChildShape(r.childIndex),
                o.getWorldTransform() * r.body->compound->getChildTransform(r.childIndex)};
    return {o.getCollisionShape(), o.getWorldTransform()};
}

// Whether a query starting at `p` begins inside the collider. A convex mesh is a solid, which the
// collider's own test does not know (it holds no hull); Bullet's hull answers.
bool startsInside(const ColRec& r, const btCollisionObject& o, Vec3 p) {
    const Collider& c = *r.collider;
    if (c.kind() != ColliderKind::Mesh || !static_cast<const MeshCollider&>(c).convex) return c.contains(p);
    auto [shape, world] = shapeInWorld(r, o);
    if (!shape->isConvex()) return false;
    btGjkEpaSolver2::sResults res;
    return btGjkEpaSolver2::SignedDistance(toBt(p), 0, static_cast<const btConvexShape*>(shape), world, res) <
           0;
}

// ---- the hit record ----

RaycastHit makeHit(Collider& c, Vec3 point, Vec3 normal, float distance, int triangle) {
    RaycastHit h;
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    h.collider = Ref<Collider>(&c);
    h.rigidbody = Ref<Rigidbody>(c.attachedRigidbody());
    h.transform = Ref<Transform>(&c.hitObject().transform());
    if (auto* m = Object::castTo<MeshCollider>(&c); m && triangle >= 0) {
        h.triangleIndex = triangle;
        size_t i = static_cast<size_t>(triangle) * 3;
        auto idx = [&](size_t k) { return static_cast<size_t>(m->triangles[i + k]); };
        bool known = i + 2 < m->triangles.size() && m->uvs.size() == m->vertices.size();
        for (size_t k = 0; known && k < 3; ++k) known = idx(k) < m->vertices.size();
        if (known) {
            // Barycentric weights of the hit point in the triangle, in the mesh's own frame.
            Vec3 lp = c.transform().inverseTransformPoint(point);
            Vec3 a = m->vertices[idx(0)], b = m->vertices[idx(1)], cc = m->vertices[idx(2)];
            Vec3 v0 = b - a, v1 = cc - a, v2 = lp - a;
            float d00 = dot(v0, v0), d01 = dot(v0, v1), d11 = dot(v1, v1), d20 = dot(v2, v0),
                  d21 = dot(v2, v1);
            float den = d00 * d11 - d01 * d01;
            if (den != 0) {
                float v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den, u = 1 - v - w;
                h.textureCoord = m->uvs[idx(0)] * u + m->uvs[idx(1)] * v + m->uvs[idx(2)] * w;
            }
        }
    }
    if (auto* t = Object::castTo<TerrainCollider>(&c)) {
        // Across the terrain's width and length, 0..1.
        Vec3 lp = t->transform().inverseTransformPoint(point);
        h.textureCoord = {t->size.x != 0 ? lp.x / t->size.x : 0, t->size.z != 0 ? lp.z / t->size.z : 0};
    }
    return h;
}

// Bullet works in floats and reports hits as fractions of the cast: the cast stops at the broadphase's
// box, beyond which nothing lies, rather than a million metres out.
float reach(PhysicsWorld::Impl& im, Vec3 origin, float maxDistance) {
    btVector3 lo, hi;
    im.broadphase.getBroadphaseAabb(lo, hi);
    Vec3 far;
    for (int a = 0; a < 3; ++a) far[a] = std::max(std::fabs(origin[a] - lo[a]), std::fabs(hi[a] - origin[a]));
    return std::min({maxDistance, far.length() + 1.f, 1e6f});
}

// ---- rays ----

// A candidate hit, turned into a hit record only if it is still the nearest when the walk ends.
struct RayCandidate {
    ColRec* rec = nullptr;
    int triangle = -1;
    float fraction = 0;
    btVector3 normal;
};

struct RayCollector : btCollisionWorld::RayResultCallback {
    PhysicsWorld::Impl& im;
    Vec3 from, to;
    uint32_t mask;
    bool triggers;
    bool all;
    std::vector<RaycastHit> hits;      // every hit (all) ...
    std::optional<RayCandidate> best;  // ... or the nearest
    ColRec* currentRec = nullptr;      // the collider whose shape Bullet is testing
    int currentChild = -1;             // its index in its body's compound, -1 for a standalone collider

    RayCollector(PhysicsWorld::Impl& i, Vec3 f, Vec3 t, uint32_t m, bool trig, bool a)
        : im(i), from(f), to(t), mask(m), triggers(trig), all(a) {
        // Meshes and terrain have a front only. The default ray test against convex shapes stops short
        // by millimetres (a capsule's side by 1.5 mm); the GJK one is exact.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces |
                  btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // The narrow phase is ours: boxes get an exact slab test (Bullet's convex ray test misses now and then
    // on boxes hundreds of metres long), every other shape Bullet's own single-shape test.
    void testProxy(const btBroadphaseProxy* proxy) {
        if (!mayReport(proxy, mask)) return;
        testObject(*static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    void testObject(btCollisionObject& o) {
        const btCollisionShape* s = o.getCollisionShape();
        if ((o.getUserIndex3() & kBitCompound) && s->isCompound()) {
            auto* comp = static_cast<const btCompoundShape*>(s);
            for (int i = 0; i < comp->getNumChildShapes(); ++i)
                testShape(o, comp->getChildShape(i), o.getWorldTransform() * comp->getChildTransform(i), i);
        } else {
            testShape(o, s, o.getWorldTransform(), -1);
        }
    }
    void testShape(btCollisionObject& o, const btCollisionShape* shape, const btTransform& world, int child) {
        ColRec* rec = colliderAt(im, &o, child);
        if (!rec || !acceptable(*rec->collider, mask, triggers)) return;
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // A ray that starts inside a box never enters it, so the (dearer) start test waits for an entry.
            if (auto e = boxEntry(*static_cast<const btBoxShape*>(shape), world, toBt(from), toBt(to)))
                if ((all || e->first < m_closestHitFraction) && !startsInside(*rec, o, from))
                    accept(*rec, -1, e->first, e->second);
            return;
        }
        // A collider around the ray's start (a person's ground probe starts in its own capsule) costs no
        // narrow-phase test.
        if (startsInside(*rec, o, from)) return;
        currentRec = rec;
        currentChild = child;
        btTransform fromT(btQuaternion::getIdentity(), toBt(from)),
            toT(btQuaternion::getIdentity(), toBt(to));
        btCollisionWorld::rayTestSingle(fromT, toT, &o, shape, world, *this);
        currentRec = nullptr;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_collisionObject;
        if (!currentRec) return m_closestHitFraction;
        // A compound's child is tested on its own shape: its triangles are not the collider's.
        const int triangle =
            currentChild < 0 && r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 n =
            normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        float fraction = r.m_hitFraction;
        if (currentRec->collider->kind() == ColliderKind::Box) {
            auto [shape, world] = shapeInWorld(*currentRec, *o);
            if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
                if (auto e = boxEntry(*static_cast<const btBoxShape*>(shape), world, toBt(from), toBt(to))) {
                    fraction = e->first;
                    n = e->second;
                }
        }
        return accept(*currentRec, triangle, fraction, n);
    }
    btScalar accept(ColRec& rec, int triangle, float fraction, btVector3 n) {
        float len = (to - from).length();
        if (all) {
            Vec3 p = from + (to - from) * fraction;
            hits.push_back(makeHit(*rec.collider, p, fromBt(n).normalized(), len * fraction, triangle));
            return m_closestHitFraction;
        }
        // The nearest wins, the first found among equals.
        if (!best || len * fraction < len * best->fraction) best = RayCandidate{&rec, triangle, fraction, n};
        m_closestHitFraction = fraction;
        return fraction;
    }
    RaycastHit bestHit() const {
        const float len = (to - from).length();
        const Vec3 p = from + (to - from) * best->fraction;
        return makeHit(*best->rec->collider, p, fromBt(best->normal).normalized(), len * best->fraction,
                       best->triangle);
    }
};

// The broadphase leaves a ray meets, in the order Bullet's own walk of its two trees meets them: that walk
// tests a leaf once every box above it passes the same test, and a box above holds the leaf's, so testing
// the leaves alone, in the walk's order, finds the same ones. The leaves come from a walk gathering those
// around the ray, kept while the trees stand: a car's wheels ask one after another in the same place.
void walkRay(PhysicsWorld::Impl& im, const btVector3& from, const btVector3& to, RayCollector& cb) {
    btVector3 dir = to - from;
    dir.normalize();
    btVector3 inverse;
    unsigned int signs[3];
    for (int a = 0; a < 3; ++a) {
        inverse[a] = dir[a] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[a];
        signs[a] = inverse[a] < 0;
    }
    const btScalar lambdaMax = dir.dot(to - from);
    // A box the ray's own box misses is missed by the ray: that cheap test goes first, with room for the
    // rounding of the exact one, which decides. Every leaf lies in the trees' root boxes, so only the part
    // of the ray inside them counts: a ray of unlimited length, tilted a little, stays a narrow box.
    const float slack =
        1e-3f + 1e-5f * std::max({std::fabs(from.x()), std::fabs(from.y()), std::fabs(from.z()),
                                  std::fabs(to.x()), std::fabs(to.y()), std::fabs(to.z())});
    btVector3 bottom, top;
    im.broadphase.getBroadphaseAabb(bottom, top);
    double t0 = 0, t1 = 1;
    for (int a = 0; a < 3; ++a) {
        const double f = from[a], d = static_cast<double>(to[a]) - f;
        const double l = static_cast<double>(bottom[a]) - slack, h = static_cast<double>(top[a]) + slack;
        if (d == 0) {
            if (f < l || f > h) t0 = 2;
            continue;
        }
        double ta = (l - f) / d, tb = (h - f) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1) return;  // the ray passes beside every box
    btVector3 lo, hi;
    for (int a = 0; a < 3; ++a) {
        const double f = from[a], d = static_cast<double>(to[a]) - f;
        const double p0 = f + d * t0, p1 = f + d * t1;
        lo[a] = static_cast<btScalar>(std::min(p0, p1)) - slack;
        hi[a] = static_cast<btScalar>(std::max(p0, p1)) + slack;
    }
    auto overlaps = [](const btDbvtNode& n, const btVector3& l, const btVector3& h) {
        const btVector3& mins = n.volume.Mins();
        const btVector3& maxs = n.volume.Maxs();
        return !(mins.x() > h.x() || mins.y() > h.y() || mins.z() > h.z() || maxs.x() < l.x() ||
                 maxs.y() < l.y() || maxs.z() < l.z());
    };

    PhysicsWorld::Impl::RayRegion& region = im.rayRegion;
    const bool inside = region.gen == im.treeGen && region.lo.x() <= lo.x() && region.lo.y() <= lo.y() &&
                        region.lo.z() <= lo.z() && hi.x() <= region.hi.x() && hi.y() <= region.hi.y() &&
                        hi.z() <= region.hi.z();
    if (!inside) {
        // Some metres around the ray, and everything below it: the ground under a car's wheels.
        constexpr float kAround = 4;  // m
        region.lo = lo - btVector3(kAround, kAround, kAround);
        region.lo.setY(std::min(region.lo.y(), bottom.y()));
        region.hi = hi + btVector3(kAround, kAround, kAround);
        region.gen = im.treeGen;
        region.leaves.clear();
        std::vector<const btDbvtNode*>& stack = im.rayStack;
        for (const btDbvt& tree : im.broadphase.m_sets) {
            if (!tree.m_root) continue;
            stack.clear();
            stack.push_back(tree.m_root);
            while (!stack.empty()) {
                const btDbvtNode* node = stack.back();
                stack.pop_back();
                if (!overlaps(*node, region.lo, region.hi)) continue;
                if (node->isinternal()) {
                    stack.push_back(node->childs[0]);
                    stack.push_back(node->childs[1]);
                } else {
                    region.leaves.push_back(node);
                }
            }
        }
    }
    for (const btDbvtNode* leaf : region.leaves) {
        if (!overlaps(*leaf, lo, hi)) continue;
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1;
        if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0, lambdaMax)) continue;
        // Bullet stops testing once a hit lies at the ray's start.
        if (cb.m_closestHitFraction == btScalar(0)) break;
        cb.testProxy(static_cast<const btBroadphaseProxy*>(leaf->data));
    }
}

// Fills `cb` (made by `make` once the ray is known); false when there is no ray to cast.
template <class Make>
bool castRay(PhysicsWorld& w, Vec3 origin, Vec3 direction, float maxDistance, Make&& make) {
    w.sync();
    Vec3 dir = direction.normalized();
    if (dir.sqrLength() == 0 || !(maxDistance > 0)) return false;
    Vec3 to = origin + dir * reach(w.impl(), origin, maxDistance);
    RayCollector& cb = make(to);
    walkRay(w.impl(), toBt(origin), toBt(to), cb);
    return true;
}

std::optional<RaycastHit> castNearest(PhysicsWorld& w, Vec3 origin, Vec3 direction, float maxDistance,
                                      uint32_t mask, QueryTriggers t) {
    std::optional<RayCollector> cb;
    if (!castRay(w, origin, direction, maxDistance,
                 [&](Vec3 to) -> RayCollector& {
                     return cb.emplace(w.impl(), origin, to, mask, reportTriggers(w, t), false);
                 }) ||
        !cb->best)
        return std::nullopt;
    return cb->bestHit();
}

std::vector<RaycastHit> castAll(PhysicsWorld& w, Vec3 origin, Vec3 direction, float maxDistance,
                                uint32_t mask, QueryTriggers t) {
    std::optional<RayCollector> holder;
    if (!castRay(w, origin, direction, maxDistance, [&](Vec3 to) -> RayCollector& {
            return holder.emplace(w.impl(), origin, to, mask, reportTriggers(w, t), true);
        }))
        return {};
    RayCollector& cb = *holder;
    // Most rays have one hit: the sort buffer and the set are heap allocations worth skipping then.
    if (cb.hits.size() < 2) return std::move(cb.hits);
    std::stable_sort(cb.hits.begin(), cb.hits.end(),
                     [](auto& a, auto& b) { return a.distance < b.distance; });
    // One hit per collider, its nearest: a ray through a mesh edge touches two triangles.
    std::unordered_set<const Collider*> seen;
    std::erase_if(cb.hits, [&](const RaycastHit& h) { return !seen.insert(h.collider.get()).second; });
    return std::move(cb.hits);
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                                QueryTriggers t) {
    return castNearest(*this, origin, direction, maxDistance, mask, t);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                 uint32_t mask, QueryTriggers t) {
    return castAll(*this, origin, direction, maxDistance, mask, t);
}

std::optional<RaycastHit> PhysicsWorld::linecast(Vec3 from, Vec3 to, uint32_t mask, QueryTriggers t) {
    Vec3 d = to - from;
    float len = d.length();
    if (!(len > 0)) return std::nullopt;
    return raycast(from, d, len, mask, t);
}

// ---- sphere casts ----

namespace {

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    PhysicsWorld::Impl& im;
    Vec3 from, to;
    float radius;
    uint32_t mask;
    bool triggers;
    std::optional<RaycastHit> best;
    // Whether the sphere at its start overlaps a collider, asked once per collider (meshes are long).
    std::unordered_map<const Collider*, bool> overlapped;

    SweepCollector(PhysicsWorld::Impl& i, Vec3 f, Vec3 t, float r, uint32_t m, bool trig)
        : im(i), from(f), to(t), radius(r), mask(m), triggers(trig) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return mayReport(proxy, mask); }
    bool overlapsAtStart(const ColRec& r, const btCollisionObject& o) {
        const Collider& c = *r.collider;
        auto [it, fresh] = overlapped.try_emplace(&c, false);
        // Most candidates are far from the start: a mesh's or terrain's box says so without walking it.
        bool walks = c.kind() == ColliderKind::Mesh || c.kind() == ColliderKind::Terrain;
        if (fresh && (!walks || c.bounds().sqrDistance(from) <= radius * radius)) {
            auto cp = c.closestPoint(from);
            it->second = (cp && (*cp - from).length() <= radius) || startsInside(r, o, from);
        }
        return it->second;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_hitCollisionObject;
        int child = -1, triangle = -1;
        if (o->getUserIndex3() & kBitCompound) {
            if (r.m_localShapeInfo) child = r.m_localShapeInfo->m_triangleIndex;
        } else if (r.m_localShapeInfo) {
            triangle = r.m_localShapeInfo->m_triangleIndex;
        }
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        ColRec* rec = colliderAt(im, o, child);
        if (!rec) return m_closestHitFraction;
        Collider& c = *rec->collider;
        if (!acceptable(c, mask, triggers)) return m_closestHitFraction;
        if (overlapsAtStart(*rec, *o)) return m_closestHitFraction;
        btVector3 n =
            normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (!onFrontSide(*rec, *o, triangle, n)) return m_closestHitFraction;
        float len = (to - from).length();
        // Bullet names the world-space contact point "local" in sweep results.
        best = makeHit(c, fromBt(r.m_hitPointLocal), fromBt(n).normalized(), len * r.m_hitFraction, triangle);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

// ---- overlaps ----

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    PhysicsWorld::Impl& im;
    uint32_t mask;
    bool triggers;
    std::map<uint64_t, Collider*> found;  // by creation order
    OverlapCollector(PhysicsWorld::Impl& i, uint32_t m, bool t) : im(i), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return mayReport(proxy, mask); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Our probe is object 0 or 1; the other names the collider.
        const btCollisionObject* o = w1->getCollisionObject();
        int index = index1;
        if (o->getUserIndex3() == -1) {
            o = w0->getCollisionObject();
            index = index0;
        }
        if (cp.getDistance() > 0) return 0;
        ColRec* rec = colliderAt(im, o, (o->getUserIndex3() & kBitCompound) ? index : -1);
        if (!rec || !acceptable(*rec->collider, mask, triggers)) return 0;
        found.emplace(rec->seq, rec->collider);
        return 0;
    }
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction,
                                                   float maxDistance, uint32_t mask, QueryTriggers t) {
    sync();
    Vec3 dir = direction.normalized();
    if (dir.sqrLength() == 0 || !(maxDistance > 0) || !(radius > 0)) return std::nullopt;
    Vec3 to = origin + dir * reach(*impl_, origin, maxDistance);
    btSphereShape sphere(radius);
    SweepCollector cb(*impl_, origin, to, radius, mask, reportTriggers(*this, t));
    impl_->dyn.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), toBt(origin)),
                               btTransform(btQuaternion::getIdentity(), toBt(to)), cb);
    return cb.best;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, uint32_t mask,
                                                   QueryTriggers t) {
    sync();
    if (!(radius >= 0)) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    probe.setUserIndex3(-1);
    OverlapCollector cb(*impl_, mask, reportTriggers(*this, t));
    impl_->dyn.contactTest(&probe, cb);
    std::vector<Collider*> out;
    for (auto& [seq, c] : cb.found) out.push_back(c);
    return out;
}

bool PhysicsWorld::checkSphere(Vec3 center, float radius, uint32_t mask, QueryTriggers t) {
    return !overlapSphere(center, radius, mask, t).empty();
}

}  // namespace pf

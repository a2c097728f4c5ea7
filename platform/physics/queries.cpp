// Ray casts, sphere casts and overlaps. Bullet finds the candidates; each collider is then judged on its
// own: layer mask, trigger flag, active and not pending, and a collider that contains the query's start is
// not reported.
#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace pf {

namespace {

bool reportTriggers(const PhysicsWorld& w, QueryTriggers t) {
    return t == QueryTriggers::Collide || (t == QueryTriggers::Default && w.queriesHitTriggers);
}

bool acceptable(const Collider& c, uint32_t mask, bool triggers) {
    if (!resolveComponent(c.handle())) return false;  // pending destruction
    if (!c.isActiveAndEnabled()) return false;
    if (!(mask & (1u << (c.object().layer() & 31)))) return false;
    if (c.isTrigger && !triggers) return false;
    return true;
}

RaycastHit makeHit(Collider& c, Vec3 point, Vec3 normal, float distance, int triangle) {
    RaycastHit h;
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    h.triangleIndex = triangle;
    h.collider = Ref<Collider>(&c);
    h.rigidbody = Ref<Rigidbody>(c.attachedRigidbody());
    h.transform = Ref<Transform>(&c.hitObject().transform());
    if (triangle >= 0)
        if (auto* m = dynamic_cast<MeshCollider*>(&c)) {
            size_t i = static_cast<size_t>(triangle) * 3;
            if (i + 2 < m->triangles.size() && !m->uvs.empty()) {
                // Barycentric interpolation of the triangle's UVs at the hit point.
                auto idx = [&](size_t k) { return static_cast<size_t>(m->triangles[i + k]); };
                if (idx(0) < m->uvs.size() && idx(1) < m->uvs.size() && idx(2) < m->uvs.size() &&
                    idx(0) < m->vertices.size() && idx(1) < m->vertices.size() &&
                    idx(2) < m->vertices.size()) {
                    Vec3 lp = c.transform().inverseTransformPoint(point);
                    Vec3 a = m->vertices[idx(0)], b = m->vertices[idx(1)], cc = m->vertices[idx(2)];
                    Vec3 v0 = b - a, v1 = cc - a, v2 = lp - a;
                    float d00 = dot(v0, v0), d01 = dot(v0, v1), d11 = dot(v1, v1), d20 = dot(v2, v0),
                          d21 = dot(v2, v1);
                    float den = d00 * d11 - d01 * d01;
                    if (den != 0) {
                        float v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den,
                              u = 1 - v - w;
                        h.textureCoord = m->uvs[idx(0)] * u + m->uvs[idx(1)] * v + m->uvs[idx(2)] * w;
                    }
                }
            }
        }
    if (auto* t = dynamic_cast<TerrainCollider*>(&c)) {
        Vec3 lp = t->transform().inverseTransformPoint(point);
        h.textureCoord = {t->size.x != 0 ? lp.x / t->size.x : 0, t->size.z != 0 ? lp.z / t->size.z : 0};
    }
    return h;
}

struct RayCollector : btCollisionWorld::RayResultCallback {
    PhysicsWorld::Impl& im;
    Vec3 from, to;
    uint32_t mask;
    bool triggers;
    bool all;
    std::vector<RaycastHit> hits;

    RayCollector(PhysicsWorld::Impl& i, Vec3 f, Vec3 t, uint32_t m, bool trig, bool a)
        : im(i), from(f), to(t), mask(m), triggers(trig), all(a) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o) return false;
        int bits = o->getUserIndex3();
        // A compound's children may sit on other layers; they are judged one by one.
        if (!(bits & kBitCompound) && !(mask & (1u << (bits & kLayerMask)))) return false;
        if ((bits & kBitTrigger) && !triggers) return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_collisionObject;
        int child = -1, triangle = -1;
        if (o->getUserIndex3() & kBitCompound) {
            if (r.m_localShapeInfo) child = r.m_localShapeInfo->m_triangleIndex;
        } else if (r.m_localShapeInfo) {
            triangle = r.m_localShapeInfo->m_triangleIndex;
        }
        ColRec* rec = im.colliderOf(o, child);
        if (!rec) return m_closestHitFraction;
        Collider& c = *rec->collider;
        if (!acceptable(c, mask, triggers)) return m_closestHitFraction;
        if (c.contains(from)) return m_closestHitFraction;
        btVector3 n =
            normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        float len = (to - from).length();
        Vec3 p = from + (to - from) * r.m_hitFraction;
        hits.push_back(makeHit(c, p, fromBt(n).normalized(), len * r.m_hitFraction, triangle));
        if (!all) m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = o;
        return all ? 1.f : r.m_hitFraction;
    }
};

std::vector<RaycastHit> castRay(PhysicsWorld& w, Vec3 origin, Vec3 direction, float maxDistance,
                                uint32_t mask, QueryTriggers t, bool all) {
    w.sync();
    Vec3 dir = direction.normalized();
    if (dir.sqrLength() == 0 || !(maxDistance > 0)) return {};
    float len = std::min(maxDistance, 1e6f);
    Vec3 to = origin + dir * len;
    RayCollector cb(w.impl(), origin, to, mask, reportTriggers(w, t), all);
    w.impl().dyn.rayTest(toBt(origin), toBt(to), cb);
    std::stable_sort(cb.hits.begin(), cb.hits.end(),
                     [](auto& a, auto& b) { return a.distance < b.distance; });
    return std::move(cb.hits);
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                                QueryTriggers t) {
    auto hits = castRay(*this, origin, direction, maxDistance, mask, t, false);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                 uint32_t mask, QueryTriggers t) {
    return castRay(*this, origin, direction, maxDistance, mask, t, true);
}

std::optional<RaycastHit> PhysicsWorld::linecast(Vec3 from, Vec3 to, uint32_t mask, QueryTriggers t) {
    Vec3 d = to - from;
    float len = d.length();
    if (len <= 0) return std::nullopt;
    return raycast(from, d, len, mask, t);
}

namespace {

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    PhysicsWorld::Impl& im;
    Vec3 from, to;
    float radius;
    uint32_t mask;
    bool triggers;
    std::optional<RaycastHit> best;

    SweepCollector(PhysicsWorld::Impl& i, Vec3 f, Vec3 t, float r, uint32_t m, bool trig)
        : im(i), from(f), to(t), radius(r), mask(m), triggers(trig) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o) return false;
        int bits = o->getUserIndex3();
        if (!(bits & kBitCompound) && !(mask & (1u << (bits & kLayerMask)))) return false;
        if ((bits & kBitTrigger) && !triggers) return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* o = r.m_hitCollisionObject;
        int child = -1;
        if ((o->getUserIndex3() & kBitCompound) && r.m_localShapeInfo)
            child = r.m_localShapeInfo->m_triangleIndex;
        ColRec* rec = im.colliderOf(o, child);
        if (!rec) return m_closestHitFraction;
        Collider& c = *rec->collider;
        if (!acceptable(c, mask, triggers)) return m_closestHitFraction;
        // Colliders the sphere already overlaps at its start are not reported.
        if (auto cp = c.closestPoint(from); cp && (*cp - from).length() <= radius)
            return m_closestHitFraction;
        if (c.contains(from)) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        btVector3 n =
            normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        float len = (to - from).length();
        best = makeHit(c, fromBt(r.m_hitPointLocal), fromBt(n).normalized(), len * r.m_hitFraction, -1);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    PhysicsWorld::Impl& im;
    uint32_t mask;
    bool triggers;
    std::map<uint64_t, Collider*> found;
    OverlapCollector(PhysicsWorld::Impl& i, uint32_t m, bool t) : im(i), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o || o->getUserIndex3() < 0) return false;
        return true;
    }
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
        ColRec* rec = im.colliderOf(o, (o->getUserIndex3() & kBitCompound) ? index : -1);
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
    Vec3 to = origin + dir * std::min(maxDistance, 1e6f);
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

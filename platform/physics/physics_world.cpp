// Sections: the broadphase filter; set-up and layers; building shapes; sync (transform writes, bodies,
// colliders); the step (forces, drag, write-back, NaN guard); events; queries.
#include "platform/physics/physics_world.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/physics/joints.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/wheel_collider.h"

namespace pf {

namespace {

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

RawHandle handleOfObject(const btCollisionObject* o) {
    return {static_cast<uint32_t>(o->getUserIndex()), static_cast<uint32_t>(o->getUserIndex2())};
}

void setHandle(btCollisionObject* o, RawHandle h, int bits) {
    o->setUserIndex(static_cast<int>(h.index));
    o->setUserIndex2(static_cast<int>(h.generation));
    o->setUserIndex3(bits);
}

// Decides which pairs Bullet looks at: the layer matrix, ignored pairs, and only pairs that can raise an
// event or push (at least one side with a body; contacts need a dynamic one unless a trigger is involved).
struct Filter : btOverlapFilterCallback {
    PhysicsWorld* world;
    explicit Filter(PhysicsWorld* w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        if (!o0 || !o1) return false;
        int b0 = o0->getUserIndex3(), b1 = o1->getUserIndex3();
        bool trig = (b0 | b1) & kBitTrigger;
        if (trig) {
            if (!((b0 | b1) & kBitHasBody)) return false;
        } else if (!((b0 | b1) & kBitDynamic)) {
            return false;
        }
        if (world->layerCollisionIgnored(b0 & kLayerMask, b1 & kLayerMask)) return false;
        auto& ign = world->impl().ignoredPairs;
        if (!ign.empty()) {
            RawHandle h0 = handleOfObject(o0), h1 = handleOfObject(o1);
            if (ign.count({std::min(h0, h1), std::max(h0, h1)})) return false;
        }
        return true;
    }
};

// Friction and bounce of a contact by the materials' combine modes; when the two sides differ, the mode
// later in FrictionCombine (average, minimum, multiply, maximum) wins. Query probes carry no modes.
btScalar combined(const btCollisionObject* a, const btCollisionObject* b, int shift, btScalar va,
                  btScalar vb) {
    auto mode = [&](const btCollisionObject* o) {
        return o->getUserIndex3() < 0 ? 0 : (o->getUserIndex3() >> shift) & 3;
    };
    return combineFriction(static_cast<FrictionCombine>(std::max(mode(a), mode(b))), va, vb);
}
btScalar combinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return combined(a, b, kFrictionCombineShift, a->getFriction(), b->getFriction());
}
btScalar combinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return combined(a, b, kBounceCombineShift, a->getRestitution(), b->getRestitution());
}

// Bullet combines the two sides with process-wide hooks when it adds a contact point; our rule is applied
// after the pair's narrow phase instead, through this world's dispatcher, so every world keeps its own.
void nearWithMaterials(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
    if (!pair.m_algorithm) return;
    static thread_local btManifoldArray manifolds;
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i) {
        btPersistentManifold* m = manifolds[i];
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (m->getNumContacts() == 0) continue;
        btScalar f = combinedFriction(a, b), r = combinedRestitution(a, b);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            m->getContactPoint(k).m_combinedFriction = f;
            m->getContactPoint(k).m_combinedRestitution = r;
        }
    }
}

int combineBits(const Collider* c) {
    if (!c || !c->material) return 0;
    return static_cast<int>(c->material->frictionCombine) << kFrictionCombineShift |
           static_cast<int>(c->material->bounceCombine) << kBounceCombineShift;
}

}  // namespace

PhysicsWorld::Impl::Impl() {
    static uint64_t services = 0;
    id = ++services;
    // One thread, fixed order: the same inputs give the same state.
    dyn.getSolverInfo().m_solverMode |= SOLVER_RANDMIZE_ORDER * 0;
    dyn.setForceUpdateAllAabbs(true);
    dispatcher.setNearCallback(nearWithMaterials);
    newQuietGen();
}

PhysicsWorld::Impl::~Impl() {
    for (int i = dyn.getNumConstraints() - 1; i >= 0; --i) dyn.removeConstraint(dyn.getConstraint(i));
    for (int i = dyn.getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* o = dyn.getCollisionObjectArray()[i];
        if (auto* rb = btRigidBody::upcast(o))
            dyn.removeRigidBody(rb);
        else
            dyn.removeCollisionObject(o);
    }
}

ColRec* PhysicsWorld::Impl::colliderOf(const btCollisionObject* o, int childIndex) const {
    Component* c = resolveComponent(handleOfObject(o));
    if (!c) return nullptr;
    // Every contact point and ray candidate comes here: the cast is the cached one.
    if (auto* col = Object::castTo<Collider>(c)) {
        auto it = colliders.find(col->order());
        return it == colliders.end() ? nullptr : it->second.get();
    }
    if (auto* rb = Object::castTo<Rigidbody>(c)) {
        BodyRec* b = bodyOf(rb);
        if (!b || childIndex < 0 || childIndex >= static_cast<int>(b->children.size())) return nullptr;
        return b->children[childIndex];
    }
    return nullptr;
}

BodyRec* PhysicsWorld::Impl::bodyOf(const Rigidbody* rb) const {
    if (!rb) return nullptr;
    if (const OfObject* of = recordsOf(rb->object()))
        for (BodyRec* b : of->bodies)
            if (b->rb == rb) return b;
    return nullptr;
}

void PhysicsWorld::Impl::newQuietGen() {
    // Shared by every physics world, so a mark left by another one never matches.
    static uint64_t gens = 0;
    quietGen = ++gens;
}

PhysicsWorld::Impl::OfObject& PhysicsWorld::Impl::recordsFor(const Object& o) {
    newQuietGen();
    OfObject& of = byObject[&o];
    o.physicsSlot.records = &of;
    o.physicsSlot.owner = id;
    return of;
}

void PhysicsWorld::Impl::dropRecordsOf(const Object& o) {
    byObject.erase(&o);
    if (o.physicsSlot.owner == id) o.physicsSlot = {};
}

// ---- set-up and layers ----

PhysicsWorld& PhysicsWorld::install(World& w) {
    if (auto* p = of(w)) return *p;
    return *w.addService(std::make_unique<PhysicsWorld>(w));
}

PhysicsWorld::PhysicsWorld(World& w) : world_(&w), impl_(std::make_unique<Impl>()) {
    layerNames_[0] = "Default";
    layerNames_[1] = "TransparentFX";
    layerNames_[2] = "Ignore Raycast";
    layerNames_[4] = "Water";
    layerNames_[5] = "UI";
    layerMatrix_.fill(~0u);
    impl_->filter = std::make_unique<Filter>(this);
    impl_->dyn.getPairCache()->setOverlapFilterCallback(impl_->filter.get());
    impl_->dyn.setGravity(toBt(gravity_));
    w.takeTransformWrites(impl_->writes);  // from now on the world lists what is written
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(Vec3 g) {
    gravity_ = g;
    impl_->dyn.setGravity(toBt(g));
    for (auto& [seq, b] : impl_->bodies)
        if (b->body) b->body->setGravity(b->builtGravity ? toBt(g) : btVector3(0, 0, 0));
}

void PhysicsWorld::setLayerName(int layer, std::string name) {
    if (layer < 0 || layer > 31) return;
    layerNames_[layer] = std::move(name);
}

const std::string& PhysicsWorld::layerName(int layer) const {
    static const std::string none;
    return layer < 0 || layer > 31 ? none : layerNames_[layer];
}

int PhysicsWorld::nameToLayer(std::string_view name) const {
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (layerNames_[i] == name) return i;
    return -1;
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        logWarning("ignoreLayerCollision: layers must be 0..31");
        return;
    }
    auto set = [&](int x, int y) {
        if (ignore)
            layerMatrix_[x] &= ~(1u << y);
        else
            layerMatrix_[x] |= 1u << y;
    };
    set(a, b);
    set(b, a);
    // Pairs that already overlap are judged again at the next sync.
    for (auto& [s, c] : impl_->colliders) {
        c->refilter = true;
        impl_->mark(*c);
    }
}

bool PhysicsWorld::layerCollisionIgnored(int a, int b) const {
    return !(layerMatrix_[a & 31] & (1u << (b & 31)));
}

void PhysicsWorld::ignoreCollision(const Collider& a, const Collider& b, bool ignore) {
    // The pair is kept by the Bullet objects that carry the two colliders.
    auto objHandle = [&](const Collider& c) {
        Rigidbody* rb = c.attachedRigidbody();
        bool standalone = c.isTrigger || !rb ||
                          (c.kind() == ColliderKind::Mesh && !static_cast<const MeshCollider&>(c).convex);
        return standalone ? c.handle() : rb->handle();
    };
    auto key = std::make_pair(std::min(objHandle(a), objHandle(b)), std::max(objHandle(a), objHandle(b)));
    if (ignore)
        impl_->ignoredPairs.insert(key);
    else
        impl_->ignoredPairs.erase(key);
    // Pairs that already overlap are judged again at the next sync.
    for (const Collider* c : {&a, &b}) {
        auto it = impl_->colliders.find(c->order());
        if (it == impl_->colliders.end()) continue;
        it->second->refilter = true;
        impl_->mark(*it->second);
    }
}

bool PhysicsWorld::collisionIgnored(const Collider& a, const Collider& b) const {
    auto objHandle = [&](const Collider& c) {
        Rigidbody* rb = c.attachedRigidbody();
        bool standalone = c.isTrigger || !rb ||
                          (c.kind() == ColliderKind::Mesh && !static_cast<const MeshCollider&>(c).convex);
        return standalone ? c.handle() : rb->handle();
    };
    return impl_->ignoredPairs.count(
               {std::min(objHandle(a), objHandle(b)), std::max(objHandle(a), objHandle(b))}) > 0;
}

size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}
size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}

// ---- registration by the components ----

void PhysicsWorld::Impl::mark(ColRec& r) {
    if (r.dirty) return;
    r.dirty = true;
    dirtyColliders.push_back(r.seq);
}
void PhysicsWorld::Impl::mark(BodyRec& b) {
    if (b.dirty) return;
    b.dirty = true;
    dirtyBodies.push_back(b.seq);
}
bool PhysicsWorld::Impl::markObject(const Object& o) {
    OfObject* of = recordsOf(o);
    if (!of) return false;
    for (ColRec* r : of->colliders) mark(*r);
    bool any = !of->colliders.empty();
    for (BodyRec* b : of->bodies)
        // A parked body follows its transform without being told: it is placed when it joins Bullet's
        // world, and nothing reads it before (posed rigs move hundreds of them every frame).
        if (!b->parked()) {
            mark(*b);
            any = true;
        }
    return any;
}
bool PhysicsWorld::Impl::markSubtree(const Object& o) {
    Object::PhysicsSlot& slot = o.physicsSlot;
    if (walkEpoch) {
        // Posed rigs write every bone each frame, and most of a rig holds nothing to mark.
        if (slot.quiet == quietGen) return false;
        if (slot.walk == walkEpoch) return true;
        slot.walk = walkEpoch;
    }
    bool any = markObject(o);
    // Small families are walked without a list, wide ones (an object of thousands of parts) through one.
    const Transform& t = o.transform();
    int n = t.childCount();
    if (n <= 8) {
        for (int i = 0; i < n; ++i)
            if (Transform* c = t.child(i)) any |= markSubtree(c->object());
    } else {
        for (Transform* c : t.children()) any |= markSubtree(c->object());
    }
    if (walkEpoch && !any) slot.quiet = quietGen;
    return any;
}

void PhysicsWorld::Impl::enterDyn(BodyRec& b, const Vec3& gravity) {
    if (b.inDyn || !b.body) return;
    // Only a parked body can sit in a quiet subtree (any other body is marked by a move, which keeps its
    // subtree and its ancestors from going quiet): a body rebuilt in place, as a car whose centre of mass
    // moves is at every step, leaves the other subtrees quiet.
    if (b.parked()) newQuietGen();
    ++treeGen;
    Transform& t = b.rb->transform();
    b.body->setWorldTransform(toBt(t.position(), t.rotation()) *
                              btTransform(btQuaternion::getIdentity(), toBt(b.com)));
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    b.stamp = t.changeStamp();
    dyn.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Bullet gives an added body the world's gravity.
    b.body->setGravity(b.builtGravity ? toBt(gravity) : btVector3(0, 0, 0));
    b.inDyn = true;
    live[b.seq] = &b;
}
void PhysicsWorld::Impl::leaveDyn(BodyRec& b) {
    if (b.inDyn && b.body) dyn.removeRigidBody(b.body.get());
    ++treeGen;
    b.inDyn = false;
    live.erase(b.seq);
}
void PhysicsWorld::Impl::unlinkJoints(PhysicsWorld& w, BodyRec& b) {
    for (Joint* j : std::vector<Joint*>(b.linked)) j->bodyRemoved(w, *b.rb);
}

void PhysicsWorld::addCollider(Collider& c) {
    auto& slot = impl_->colliders[c.order()];
    if (!slot) {
        slot = std::make_unique<ColRec>();
        slot->collider = &c;
        slot->handle = c.handle();
        slot->seq = c.order();
        impl_->recordsFor(c.object()).colliders.push_back(slot.get());
    }
    impl_->mark(*slot);
}

namespace {
template <class T>
void eraseFrom(PhysicsWorld::Impl& im, const Object& o, std::vector<T*> PhysicsWorld::Impl::OfObject::*list,
               T* x) {
    PhysicsWorld::Impl::OfObject* of = im.recordsOf(o);
    if (!of) return;
    std::erase(of->*list, x);
    if (of->colliders.empty() && of->bodies.empty()) im.dropRecordsOf(o);
}

void takeOut(PhysicsWorld::Impl& im, ColRec& r) {
    if (r.object && r.inWorld) im.dyn.removeCollisionObject(r.object.get());
    ++im.treeGen;
    r.inWorld = false;
}

// The surviving side of every overlap of `seq` gets an exit at the next step (or, for a destroyed
// collider, when its destruction takes effect, if that comes first).
void queueExits(PhysicsWorld::Impl& im, uint64_t seq) {
    for (auto it = im.pairs.begin(); it != im.pairs.end();) {
        if (it->first.first == seq || it->first.second == seq) {
            bool aGone = it->first.first == seq;
            im.pendingExits.push_back({it->second, !aGone});
            it = im.pairs.erase(it);
        } else {
            ++it;
        }
    }
}
}  // namespace

void PhysicsWorld::removeCollider(Collider& c) {
    auto it = impl_->colliders.find(c.order());
    if (it == impl_->colliders.end()) {
        // A destroyed collider's last call before it is freed: the exits it owes go out now.
        if (c.isPendingDestroy() && !impl_->holdExits) impl_->deliverExitsOf(*world_, c);
        return;
    }
    ColRec& r = *it->second;
    takeOut(*impl_, r);
    if (r.body) {
        r.body->childKey.clear();  // forces a rebuild without it
        auto& ch = r.body->children;
        ch.erase(std::remove(ch.begin(), ch.end(), &r), ch.end());
        r.body->stamp = ~0ull;
        impl_->mark(*r.body);
    }
    if (r.member) {
        std::erase(r.member->wanted, &r);
        impl_->mark(*r.member);
    }
    queueExits(*impl_, r.seq);
    eraseFrom(*impl_, c.object(), &Impl::OfObject::colliders, &r);
    impl_->colliders.erase(it);
    if (c.isPendingDestroy() && !impl_->holdExits) impl_->deliverExitsOf(*world_, c);
}

void PhysicsWorld::addBody(Rigidbody& b) {
    auto& slot = impl_->bodies[b.order()];
    if (!slot) {
        slot = std::make_unique<BodyRec>();
        slot->rb = &b;
        slot->handle = b.handle();
        slot->seq = b.order();
        impl_->recordsFor(b.object()).bodies.push_back(slot.get());
    }
    // Colliders below may now belong to it.
    impl_->markSubtree(b.object());
}

void PhysicsWorld::removeBody(Rigidbody& b) {
    auto it = impl_->bodies.find(b.order());
    if (it == impl_->bodies.end()) return;
    BodyRec& r = *it->second;
    impl_->unlinkJoints(*this, r);
    impl_->leaveDyn(r);
    for (ColRec* c : r.children) {
        c->body = nullptr;
        c->childIndex = -1;
        c->inWorld = false;
        c->stamp = ~0ull;
        queueExits(*impl_, c->seq);
    }
    for (ColRec* c : r.wanted) c->member = nullptr;
    b.simulated = false;
    eraseFrom(*impl_, b.object(), &Impl::OfObject::bodies, &r);
    impl_->bodies.erase(it);
    // Its colliders go standalone or join a body above.
    impl_->markSubtree(b.object());
}

void PhysicsWorld::addWheel(WheelCollider& w) {
    impl_->wheels[w.order()] = &w;
    ++wheelsVersion_;
}
void PhysicsWorld::removeWheel(WheelCollider& w) {
    auto it = impl_->wheels.find(w.order());
    if (it != impl_->wheels.end() && it->second == &w) impl_->wheels.erase(it);
    ++wheelsVersion_;
}
void PhysicsWorld::addJoint(Joint& j) {
    impl_->joints[j.order()] = &j;
}
void PhysicsWorld::removeJoint(Joint& j) {
    j.destroyConstraint(*this);
    auto it = impl_->joints.find(j.order());
    if (it != impl_->joints.end() && it->second == &j) impl_->joints.erase(it);
}

void PhysicsWorld::destroyRequested(World&, Object& o) {
    // A pending object leaves queries and events at once. The exits its colliders owe wait for their
    // disable hook at the end of the frame (the hierarchy is whole until then); a collider that gets no
    // such hook delivers them now.
    std::vector<Object*> stack{&o};
    std::vector<Collider*> cols;
    impl_->holdExits = true;
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        for (auto& c : x->components()) {
            componentRemoved(*world_, *c);
            if (auto* col = dynamic_cast<Collider*>(c.get())) cols.push_back(col);
        }
        for (Transform* t : x->transform().children()) stack.push_back(&t->object());
    }
    impl_->holdExits = false;
    for (Collider* c : cols) {
        if (c->enabled() && c->object().activeInHierarchy())
            impl_->dying.push_back({c, c->handle()});
        else
            impl_->deliverExitsOf(*world_, *c);
    }
}

void PhysicsWorld::componentRemoved(World&, Component& c) {
    if (auto* col = dynamic_cast<Collider*>(&c)) removeCollider(*col);
    if (auto* rb = dynamic_cast<Rigidbody*>(&c)) removeBody(*rb);
    if (auto* wh = dynamic_cast<WheelCollider*>(&c)) removeWheel(*wh);
    if (auto* j = dynamic_cast<Joint*>(&c)) removeJoint(*j);
}

void PhysicsWorld::activeChanged(World&, Object& o) {
    impl_->markObject(o);
}

// ---- shapes ----

namespace {

struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;  // absolute lossy scale
};

Vec3 absV(Vec3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

Vec3 colliderCenter(const Collider& c) {
    switch (c.kind()) {
        case ColliderKind::Box:
            return static_cast<const BoxCollider&>(c).center;
        case ColliderKind::Sphere:
            return static_cast<const SphereCollider&>(c).center;
        case ColliderKind::Capsule:
            return static_cast<const CapsuleCollider&>(c).center;
        default:
            return {};
    }
}

// The collider's frame in world space (its centre applied) and the scale its dimensions take.
Pose colliderPose(const Collider& c) {
    const Transform& t = c.transform();
    Vec3 s = t.lossyScale();
    Quat r = t.rotation();
    return {t.position() + r * scale(colliderCenter(c), s), r, absV(s)};
}

// The collider's frame in its body's unscaled frame, composed from the local values in between: it stays
// the same bit for bit while the body moves, where a round trip through world space changes in the last
// bit at random steps and rebuilds the body (losing its contacts, and making a sync between steps change
// the simulation).
Pose poseInBody(const Collider& c, const Transform& body) {
    const Transform* t = &c.transform();
    Vec3 s = t->lossyScale();
    Vec3 q = scale(colliderCenter(c), s);
    Quat rot = Quat::identity();
    for (; t != &body && t->parent(); t = t->parent()) {
        q = scale(t->parent()->lossyScale(), t->localPosition()) + t->localRotation() * q;
        rot = t->localRotation() * rot;
    }
    return {q, rot, absV(s)};
}

ShapeKey shapeKeyOf(const Collider& c, const Pose& p) {
    ShapeKey k;
    Vec3 center = colliderCenter(c);
    for (float f : {static_cast<float>(c.kind()), c.isTrigger ? 1.f : 0.f, p.scale.x, p.scale.y, p.scale.z,
                    center.x, center.y, center.z})
        k.push(f);
    if (c.material) {
        k.push(c.material->dynamicFriction);
        k.push(c.material->bounciness);
        k.push(static_cast<float>(combineBits(&c)));
    }
    switch (c.kind()) {
        case ColliderKind::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            for (float f : {b.size.x, b.size.y, b.size.z}) k.push(f);
            break;
        }
        case ColliderKind::Sphere:
            k.push(static_cast<const SphereCollider&>(c).radius);
            break;
        case ColliderKind::Capsule: {
            auto& cap = static_cast<const CapsuleCollider&>(c);
            for (float f : {cap.radius, cap.height, static_cast<float>(cap.direction)}) k.push(f);
            break;
        }
        case ColliderKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            for (float f : {m.convex ? 1.f : 0.f, static_cast<float>(m.meshVersion),
                            static_cast<float>(m.vertices.size()), static_cast<float>(m.triangles.size())})
                k.push(f);
            break;
        }
        case ColliderKind::Terrain: {
            auto& tc = static_cast<const TerrainCollider&>(c);
            for (float f : {static_cast<float>(tc.resolution), tc.size.x, tc.size.y, tc.size.z,
                            static_cast<float>(tc.dataVersion), static_cast<float>(tc.heights.size())})
                k.push(f);
            break;
        }
    }
    return k;
}

std::unique_ptr<btCollisionShape> buildShape(ColRec& r, const Pose& p) {
    const Collider& c = *r.collider;
    switch (c.kind()) {
        case ColliderKind::Box: {
            Vec3 h = scale(absV(static_cast<const BoxCollider&>(c).size), p.scale) * 0.5f;
            auto s = std::make_unique<btBoxShape>(toBt(h));
            s->setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.5f));
            return s;
        }
        case ColliderKind::Sphere: {
            float m = std::max({p.scale.x, p.scale.y, p.scale.z});
            return std::make_unique<btSphereShape>(static_cast<const SphereCollider&>(c).radius * m);
        }
        case ColliderKind::Capsule: {
            auto& cap = static_cast<const CapsuleCollider&>(c);
            float sa[3] = {p.scale.x, p.scale.y, p.scale.z};
            int ax = std::clamp(cap.direction, 0, 2);
            float radial = std::max(sa[(ax + 1) % 3], sa[(ax + 2) % 3]);
            float radius = cap.radius * radial;
            float height = std::max(cap.height * sa[ax], 2 * radius);
            float cyl = height - 2 * radius;
            if (ax == 0) return std::make_unique<btCapsuleShapeX>(radius, cyl);
            if (ax == 2) return std::make_unique<btCapsuleShapeZ>(radius, cyl);
            return std::make_unique<btCapsuleShape>(radius, cyl);
        }
        case ColliderKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            r.meshVertices.clear();
            for (Vec3 v : m.vertices) r.meshVertices.push_back(toBt(scale(v, p.scale)));
            if (m.convex) {
                // Bullet grows a hull by its margin; the hull is shrunk by as much, so that its surface
                // stays where the vertices say (flat hulls keep their points and the margin).
                auto s = std::make_unique<btConvexHullShape>();
                btConvexHullComputer hull;
                btScalar shrunk =
                    hull.compute(&r.meshVertices[0].x(), static_cast<int>(sizeof(btVector3)),
                                 static_cast<int>(r.meshVertices.size()), s->getMargin(), 0.25f);
                if (shrunk > 0 && hull.vertices.size() >= 4) {
                    for (int i = 0; i < hull.vertices.size(); ++i) s->addPoint(hull.vertices[i], false);
                    s->setMargin(shrunk);
                } else {
                    for (auto& v : r.meshVertices) s->addPoint(v, false);
                }
                s->recalcLocalAabb();
                return s;
            }
            // Clockwise seen from the front in our left-handed frame gives (v1 - v0) x (v2 - v0) pointing
            // to the front, which is the side Bullet's back-face filter keeps.
            r.meshIndices.assign(m.triangles.begin(),
                                 m.triangles.end() - static_cast<std::ptrdiff_t>(m.triangles.size() % 3));
            r.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(r.meshIndices.size() / 3), r.meshIndices.data(),
                3 * static_cast<int>(sizeof(int)), static_cast<int>(r.meshVertices.size()),
                reinterpret_cast<btScalar*>(r.meshVertices.data()), static_cast<int>(sizeof(btVector3)));
            return std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true);
        }
        case ColliderKind::Terrain: {
            auto& tc = static_cast<const TerrainCollider&>(c);
            int n = tc.resolution;
            r.heightData.resize(static_cast<size_t>(n) * n);
            float top = std::max(tc.size.y * p.scale.y, 1e-3f);
            for (size_t i = 0; i < r.heightData.size(); ++i)
                r.heightData[i] = (i < tc.heights.size() ? tc.heights[i] : 0.f) * tc.size.y * p.scale.y;
            // Bullet centres the field on its height range; the placement below puts our corner at the
            // origin.
            auto s = std::make_unique<btHeightfieldTerrainShape>(n, n, r.heightData.data(), 1.f, 0.f, top, 1,
                                                                 PHY_FLOAT, false);
            s->setLocalScaling(
                btVector3(tc.size.x * p.scale.x / (n - 1), 1.f, tc.size.z * p.scale.z / (n - 1)));
            return s;
        }
    }
    return nullptr;
}

// Terrain shapes sit centred on their box; our terrain's origin is its corner at height 0.
btTransform shapeWorld(const ColRec& r, const Pose& p) {
    btTransform t = toBt(p.position, p.rotation);
    if (r.collider->kind() == ColliderKind::Terrain) {
        auto& tc = static_cast<const TerrainCollider&>(*r.collider);
        Vec3 half{tc.size.x * p.scale.x * 0.5f, std::max(tc.size.y * p.scale.y, 1e-3f) * 0.5f,
                  tc.size.z * p.scale.z * 0.5f};
        t = t * btTransform(btQuaternion::getIdentity(), toBt(half));
    }
    return t;
}

}  // namespace

// ---- sync ----

namespace {

std::string validateBody(const Rigidbody& rb) {
    if (!std::isfinite(rb.mass) || rb.mass <= 0) return "mass must be positive and finite";
    if (!std::isfinite(rb.drag) || rb.drag < 0) return "drag must be zero or more";
    if (!std::isfinite(rb.angularDrag) || rb.angularDrag < 0) return "angularDrag must be zero or more";
    if (!finite(rb.centerOfMass)) return "centerOfMass must be finite";
    if (!finite(rb.velocity) || !finite(rb.angularVelocity)) return "velocity must be finite";
    return {};
}

float shapeVolume(const Collider& c, Vec3 s) {
    Bounds b = c.localBounds();
    Vec3 z = scale(b.size(), s);
    return std::max(1e-6f, std::fabs(z.x * z.y * z.z));
}

void pushPose(std::vector<float>& k, Vec3 p, Quat q) {
    k.insert(k.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
}

btVector3 linearFactor(int c) {
    return {c & kFreezePositionX ? 0.f : 1.f, c & kFreezePositionY ? 0.f : 1.f,
            c & kFreezePositionZ ? 0.f : 1.f};
}
btVector3 angularFactor(int c) {
    return {c & kFreezeRotationX ? 0.f : 1.f, c & kFreezeRotationY ? 0.f : 1.f,
            c & kFreezeRotationZ ? 0.f : 1.f};
}

void applyMaterial(btCollisionObject& o, const Collider& c) {
    o.setFriction(c.material ? c.material->dynamicFriction : 0.6f);
    o.setRestitution(c.material ? c.material->bounciness : 0.f);
}

// A body's validity: a bad number keeps it out of the simulation, logged once. A flip re-sorts the
// colliders below it, which belong to it only while it is valid.
void checkBody(PhysicsWorld& w, PhysicsWorld::Impl& im, BodyRec& b) {
    Rigidbody& rb = *b.rb;
    if (b.body && (!finite(rb.velocity) || !finite(rb.angularVelocity))) {
        // A live body given a non-finite velocity is treated like one that blew up in a step.
        if (!b.nanLogged)
            logError("Rigidbody on '" + rb.object().name() +
                     "' was given a non-finite velocity; reset to its last good state");
        b.nanLogged = true;
        rb.velocity = fromBt(b.lastGoodV);
        rb.angularVelocity = fromBt(b.lastGoodW);
    }
    std::string bad = validateBody(rb);
    if (!bad.empty()) {
        if (b.valid) {
            logError("Rigidbody on '" + rb.object().name() + "': " + bad + "; the body is not simulated");
            im.markSubtree(rb.object());
        }
        b.valid = false;
        if (b.body) {
            im.unlinkJoints(w, b);
            im.leaveDyn(b);
            b.body.reset();
            rb.simulated = false;
        }
        return;
    }
    if (!b.valid) im.markSubtree(rb.object());
    b.valid = true;
}

void setMember(PhysicsWorld::Impl& im, ColRec& r, BodyRec* want) {
    if (r.member != want) {
        if (want) im.newQuietGen();
        if (r.member) {
            std::erase(r.member->wanted, &r);
            im.mark(*r.member);
        }
        r.member = want;
        if (want) want->wanted.push_back(&r);
    }
    if (want) im.mark(*want);
}

void syncCollider(PhysicsWorld& w, PhysicsWorld::Impl& im, ColRec& r) {
    ++im.treeGen;
    Collider& c = *r.collider;
    auto detach = [&] {
        setMember(im, r, nullptr);
        if (r.body) {
            auto& ch = r.body->children;
            ch.erase(std::remove(ch.begin(), ch.end(), &r), ch.end());
            r.body->childKey.clear();
            im.mark(*r.body);
            r.body = nullptr;
            r.childIndex = -1;
        }
    };
    bool refilter = std::exchange(r.refilter, false);
    if (!resolveComponent(r.handle) || !c.isActiveAndEnabled()) {
        takeOut(im, r);
        detach();
        return;
    }
    Pose p = colliderPose(c);
    ShapeKey key = shapeKeyOf(c, p);
    std::string bad = c.validate();
    if (!bad.empty()) {
        if (r.valid)
            logError(c.typeInfo().name + " on '" + c.object().name() + "': " + bad + "; it makes nothing");
        r.valid = false;
        r.shapeKey = key;
        r.hasShape = false;
        takeOut(im, r);
        detach();
        return;
    }
    r.valid = true;
    Rigidbody* rb = c.attachedRigidbody();
    BodyRec* br = im.bodyOf(rb);
    if (rb && (!br || !br->valid || !rb->isActiveAndEnabled())) {
        r.shapeKey = key;
        r.hasShape = false;
        takeOut(im, r);
        detach();
        return;
    }
    bool meshStatic = c.kind() == ColliderKind::Mesh && !static_cast<MeshCollider&>(c).convex;
    bool standalone = c.isTrigger || !br || meshStatic || c.kind() == ColliderKind::Terrain;
    if (!standalone) {
        takeOut(im, r);
        r.object.reset();
        r.shapeKey = key;
        r.hasShape = false;
        if (refilter) br->refilter = true;
        setMember(im, r, br);
        return;
    }
    detach();
    uint64_t st = c.transform().changeStamp();
    int bits = (c.object().layer() & kLayerMask) | (c.isTrigger ? kBitTrigger : 0) | (br ? kBitHasBody : 0) |
               (br && !rb->isKinematic && !c.isTrigger ? kBitDynamic : 0) | combineBits(&c);
    if (!r.object || !r.hasShape || !(key == r.shapeKey) || bits != r.object->getUserIndex3() ||
        rb != r.attached) {
        takeOut(im, r);
        r.object.reset();
        r.shape = buildShape(r, p);
        r.object = std::make_unique<btCollisionObject>();
        r.object->setCollisionShape(r.shape.get());
        int flags = c.isTrigger
                        ? btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT
                    : br ? btCollisionObject::CF_KINEMATIC_OBJECT
                         : btCollisionObject::CF_STATIC_OBJECT;
        r.object->setCollisionFlags(flags);
        if (flags & btCollisionObject::CF_KINEMATIC_OBJECT)
            r.object->setActivationState(DISABLE_DEACTIVATION);
        applyMaterial(*r.object, c);
        setHandle(r.object.get(), r.handle, bits);
        r.object->setWorldTransform(shapeWorld(r, p));
        im.dyn.addCollisionObject(r.object.get(), btBroadphaseProxy::DefaultFilter,
                                  btBroadphaseProxy::AllFilter);
        r.inWorld = true;
        r.shapeKey = key;
        r.hasShape = true;
        r.attached = rb;
        r.stamp = st;
        r.layer = c.object().layer();
        return;
    }
    if (st != r.stamp) {
        r.object->setWorldTransform(shapeWorld(r, p));
        im.dyn.updateSingleAabb(r.object.get());
        r.stamp = st;
    }
    if (refilter && r.inWorld) im.dyn.refreshBroadphaseProxy(r.object.get());
}

// The cheap part of a body's sync: parameters written as plain fields.
void syncBodyParams(PhysicsWorld& w, BodyRec& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (rb.isKinematic != b.builtKinematic || rb.mass != b.builtMass) {
        float mass = rb.isKinematic ? 0.f : rb.mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) b.compound->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (rb.isKinematic) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            body.setLinearVelocity({0, 0, 0});
            body.setAngularVelocity({0, 0, 0});
        }
        body.setCollisionFlags(flags);
        body.setUserIndex3((rb.object().layer() & kLayerMask) | kBitHasBody | kBitCompound |
                           (rb.isKinematic ? 0 : kBitDynamic) | (body.getUserIndex3() & kCombineBits));
        body.updateInertiaTensor();
        b.builtKinematic = rb.isKinematic;
        b.builtMass = rb.mass;
    }
    if (rb.useGravity != b.builtGravity) {
        body.setGravity(rb.useGravity ? toBt(w.gravity()) : btVector3(0, 0, 0));
        b.builtGravity = rb.useGravity;
    }
    if (rb.constraints != b.builtConstraints) {
        body.setLinearFactor(linearFactor(rb.constraints));
        body.setAngularFactor(angularFactor(rb.constraints));
        b.builtConstraints = rb.constraints;
    }
    if (!rb.isKinematic) {
        if (!(rb.velocity == b.writtenVelocity)) {
            body.setLinearVelocity(toBt(rb.velocity));
            b.writtenVelocity = rb.velocity;
        }
        if (!(rb.angularVelocity == b.writtenAngular)) {
            body.setAngularVelocity(toBt(rb.angularVelocity));
            b.writtenAngular = rb.angularVelocity;
        }
    }
}

// A parked body (kinematic, nothing it carries or holds simulated) stays out of Bullet's world; any other
// joins it. Either way the body is now in step with its transform.
void settleMembership(PhysicsWorld& w, PhysicsWorld::Impl& im, BodyRec& b, bool park, bool refilter,
                      const Vec3& bpos, const Quat& brot) {
    if (park && b.inDyn) {
        im.unlinkJoints(w, b);
        im.leaveDyn(b);
    } else if (!park && !b.inDyn) {
        im.enterDyn(b, w.gravity());
    } else if (refilter && b.inDyn) {
        im.dyn.refreshBroadphaseProxy(b.body.get());
    }
    b.stamp = b.rb->transform().changeStamp();
    b.rb->simulatedCom = bpos + brot * b.com;
}

void syncBody(PhysicsWorld& w, PhysicsWorld::Impl& im, BodyRec& b) {
    ++im.treeGen;
    Rigidbody& rb = *b.rb;
    bool refilter = std::exchange(b.refilter, false);
    if (!b.valid || !resolveComponent(b.handle) || !rb.isActiveAndEnabled()) {
        if (b.body) {
            im.unlinkJoints(w, b);
            im.leaveDyn(b);
            b.body.reset();
            rb.simulated = false;
            for (ColRec* c : b.children) c->body = nullptr;
            b.children.clear();
            b.childKey.clear();
        }
        return;
    }
    Transform& t = rb.transform();
    Vec3 bpos = t.position();
    Quat brot = t.rotation();
    if (b.body && b.wanted.empty() && b.children.empty() && b.childKey.size() == 4 &&
        b.childKey[0] == (rb.automaticCenterOfMass ? 1.f : 0.f) && b.childKey[1] == rb.centerOfMass.x &&
        b.childKey[2] == rb.centerOfMass.y && b.childKey[3] == rb.centerOfMass.z) {
        // A body without colliders (a switched-off limb, mostly) that only moved: no key to build.
        if (t.changeStamp() != b.stamp && b.inDyn) {
            b.body->setWorldTransform(toBt(bpos, brot) *
                                      btTransform(btQuaternion::getIdentity(), toBt(b.com)));
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            im.dyn.updateSingleAabb(b.body.get());
        }
        syncBodyParams(w, b);
        settleMembership(w, im, b, rb.isKinematic && !b.heldByJoint, refilter, bpos, brot);
        return;
    }
    std::vector<ColRec*> kids = b.wanted;
    std::sort(kids.begin(), kids.end(), [](const ColRec* x, const ColRec* y) { return x->seq < y->seq; });
    std::vector<Pose> local;
    std::vector<float> key{rb.automaticCenterOfMass ? 1.f : 0.f, rb.centerOfMass.x, rb.centerOfMass.y,
                           rb.centerOfMass.z};
    for (ColRec* r : kids) {
        Pose l = poseInBody(*r->collider, t);
        local.push_back(l);
        const ShapeKey& k = r->shapeKey;
        key.insert(key.end(), k.v.begin(), k.v.begin() + k.n);
        key.push_back(static_cast<float>(r->seq));
        pushPose(key, l.position, l.rotation);
    }
    b.builtAutoCom = rb.automaticCenterOfMass;
    b.builtComField = rb.centerOfMass;
    bool rebuild = !b.body || key != b.childKey;
    if (rebuild) {
        Vec3 vel = rb.velocity, ang = rb.angularVelocity;
        if (b.body) {
            im.unlinkJoints(w, b);
            im.leaveDyn(b);
        }
        b.body.reset();
        b.compound = std::make_unique<btCompoundShape>();
        for (ColRec* c : b.children)
            if (c->member != &b) c->body = nullptr;
        b.children = kids;
        // Centre of mass: the volume-weighted centre of the colliders, or the body's own setting.
        Vec3 com;
        if (rb.automaticCenterOfMass) {
            float total = 0;
            for (size_t i = 0; i < kids.size(); ++i) {
                float v = shapeVolume(*kids[i]->collider, local[i].scale);
                com += local[i].position * v;
                total += v;
            }
            if (total > 0) com = com / total;
        } else {
            com = scale(rb.centerOfMass, absV(t.lossyScale()));
        }
        b.com = com;
        for (size_t i = 0; i < kids.size(); ++i) {
            ColRec& r = *kids[i];
            r.shape = buildShape(r, {local[i].position, local[i].rotation, local[i].scale});
            b.compound->addChildShape(toBt(local[i].position - com, local[i].rotation), r.shape.get());
            r.body = &b;
            r.childIndex = static_cast<int>(i);
            r.inWorld = true;
            r.attached = &rb;
        }
        btVector3 inertia(1, 1, 1);
        float mass = rb.isKinematic ? 0.f : rb.mass;
        if (!kids.empty() && mass > 0)
            b.compound->calculateLocalInertia(mass, inertia);
        else
            inertia *= mass * 0.1f;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound.get(), inertia);
        info.m_linearDamping = 0;
        info.m_angularDamping = 0;
        if (!kids.empty()) {
            info.m_friction =
                kids[0]->collider->material ? kids[0]->collider->material->dynamicFriction : 0.6f;
            info.m_restitution = kids[0]->collider->material ? kids[0]->collider->material->bounciness : 0.f;
        }
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setWorldTransform(toBt(bpos, brot) * btTransform(btQuaternion::getIdentity(), toBt(com)));
        b.body->setActivationState(DISABLE_DEACTIVATION);
        if (rb.isKinematic)
            b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        int bits = (rb.object().layer() & kLayerMask) | kBitHasBody | kBitCompound |
                   (rb.isKinematic ? 0 : kBitDynamic) |
                   combineBits(kids.empty() ? nullptr : kids[0]->collider);
        setHandle(b.body.get(), b.handle, bits);
        b.builtGravity = rb.useGravity;
        b.body->setLinearFactor(linearFactor(rb.constraints));
        b.body->setAngularFactor(angularFactor(rb.constraints));
        if (!rb.isKinematic) {
            b.body->setLinearVelocity(toBt(vel));
            b.body->setAngularVelocity(toBt(ang));
        }
        b.writtenVelocity = vel;
        b.writtenAngular = ang;
        b.builtMass = rb.mass;
        b.builtKinematic = rb.isKinematic;
        b.builtConstraints = rb.constraints;
        b.childKey = std::move(key);
        b.lastGood = b.body->getWorldTransform();
        b.lastGoodV = b.body->getLinearVelocity();
        b.lastGoodW = b.body->getAngularVelocity();
        rb.simulated = true;
    } else {
        btRigidBody& body = *b.body;
        if (t.changeStamp() != b.stamp) {
            // A pose write moves the body without touching its velocity.
            body.setWorldTransform(toBt(bpos, brot) * btTransform(btQuaternion::getIdentity(), toBt(b.com)));
            body.setInterpolationWorldTransform(body.getWorldTransform());
            if (b.inDyn) im.dyn.updateSingleAabb(&body);
            b.stamp = t.changeStamp();
        }
        syncBodyParams(w, b);
    }
    settleMembership(w, im, b, rb.isKinematic && kids.empty() && !b.heldByJoint, refilter, bpos, brot);
}

}  // namespace

void PhysicsWorld::sync() {
    Impl& im = *impl_;
    world_->takeTransformWrites(im.writes);
    static uint64_t walks = 0;
    im.walkEpoch = ++walks;
    for (RawHandle h : im.writes) {
        Object* o = resolveObject(h);
        if (!o || !im.markSubtree(*o)) continue;
        // It may have just been put under a quiet parent: no ancestor stays quiet.
        for (const Transform* p = o->transform().parent(); p; p = p->parent())
            p->object().physicsSlot.quiet = 0;
    }
    im.walkEpoch = 0;
    if (im.dirtyColliders.empty() && im.dirtyBodies.empty()) return;

    // In creation order, as a full rebuild would add them to Bullet.
    auto byOrder = [](std::vector<uint64_t>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    byOrder(im.dirtyBodies);
    // A parked body that stops being parked leaves no subtree quiet.
    std::vector<uint64_t> wereParked;
    for (size_t i = 0; i < im.dirtyBodies.size(); ++i)
        if (BodyRec* b = im.bodies.count(im.dirtyBodies[i]) ? im.bodies[im.dirtyBodies[i]].get() : nullptr) {
            if (b->parked()) wereParked.push_back(b->seq);
            checkBody(*this, im, *b);
        }
    // Colliders, then bodies: a collider that joins or leaves a body marks it.
    std::vector<uint64_t> cols = std::exchange(im.dirtyColliders, {});
    byOrder(cols);
    for (uint64_t seq : cols) {
        auto it = im.colliders.find(seq);
        if (it == im.colliders.end()) continue;
        it->second->dirty = false;
        syncCollider(*this, im, *it->second);
    }
    std::vector<uint64_t> bodies = std::exchange(im.dirtyBodies, {});
    byOrder(bodies);
    for (uint64_t seq : bodies) {
        auto it = im.bodies.find(seq);
        if (it == im.bodies.end()) continue;
        it->second->dirty = false;
        if (it->second->valid) syncBody(*this, im, *it->second);
    }
    for (uint64_t seq : wereParked) {
        auto it = im.bodies.find(seq);
        if (it != im.bodies.end() && !it->second->parked()) {
            im.newQuietGen();
            break;
        }
    }
    // A body's rebuild may hand a collider back (a standalone part that left it): one more round settles it.
    if (!im.dirtyColliders.empty() || !im.dirtyBodies.empty()) sync();
}

// Fields are plain writes that bump no version: each step compares the ones that decide the simulation
// (a collider's size, a body's mass or velocity) and marks what changed.
void PhysicsWorld::syncForStep() {
    Impl& im = *impl_;
    for (auto& [seq, r] : im.colliders) {
        if (r->dirty) continue;
        Collider& c = *r->collider;
        // A destroyed component tells no service: its handle reads null at once.
        if (!resolveComponent(r->handle) ||
            !(shapeKeyOf(c, {{}, {}, absV(c.transform().lossyScale())}) == r->shapeKey))
            im.mark(*r);
    }
    for (auto& [seq, bp] : im.bodies) {
        BodyRec& b = *bp;
        Rigidbody& rb = *b.rb;
        // Forces on a kinematic body do nothing; one out of Bullet's world drops them here, where the step
        // would.
        if (!b.inDyn && rb.isKinematic && rb.pending.any) rb.pending = {};
        if (b.dirty) continue;
        if (!resolveComponent(b.handle)) {
            im.markSubtree(rb.object());
            continue;
        }
        if (b.parked()) {
            // Only turning dynamic matters to a parked body; its other fields are checked when it joins.
            if (!rb.isKinematic) im.mark(b);
            continue;
        }
        bool wasValid = b.valid;
        checkBody(*this, im, b);
        if (b.valid != wasValid) im.mark(b);
        if (!b.body) continue;
        if (b.heldByJoint && b.linked.empty()) {
            b.heldByJoint = false;
            im.mark(b);
        }
        if (rb.automaticCenterOfMass != b.builtAutoCom ||
            (!rb.automaticCenterOfMass && !(rb.centerOfMass == b.builtComField)) ||
            rb.isKinematic != b.builtKinematic)
            im.mark(b);
        else
            syncBodyParams(*this, b);
    }
    sync();
}

// ---- the step ----

namespace {

void applyPending(BodyRec& b, float dt) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    Rigidbody::Pending& p = rb.pending;
    if (p.any && !rb.isKinematic) {
        float mass = rb.mass;
        body.applyCentralForce(toBt(p.force + p.acceleration * mass));
        body.applyTorque(toBt(p.torque));
        body.applyCentralImpulse(toBt(p.impulse));
        body.applyTorqueImpulse(toBt(p.angularImpulse));
        btVector3 v = body.getLinearVelocity() + toBt(p.deltaV) * body.getLinearFactor();
        body.setLinearVelocity(v);
        btVector3 w = body.getAngularVelocity() +
                      (toBt(p.deltaW) + toBt(p.angularAccel) * dt) * body.getAngularFactor();
        body.setAngularVelocity(w);
    }
    p = {};
    if (rb.isKinematic) return;
    // Drag as v / (1 + drag * dt), applied before the step.
    if (rb.drag > 0) body.setLinearVelocity(body.getLinearVelocity() * (1.f / (1.f + rb.drag * dt)));
    if (rb.angularDrag > 0)
        body.setAngularVelocity(body.getAngularVelocity() * (1.f / (1.f + rb.angularDrag * dt)));
}

}  // namespace

void PhysicsWorld::fixedStep(World&, float dt) {
    Impl& im = *impl_;
    syncForStep();
    // A handler may remove wheels or joints: walk a copy and skip the ones gone.
    auto listed = [](const auto& map, uint64_t order, const void* x) {
        auto it = map.find(order);
        return it != map.end() && it->second == x;
    };
    std::vector<std::pair<uint64_t, WheelCollider*>> wheels(im.wheels.begin(), im.wheels.end());
    for (auto [order, w] : wheels)
        if (listed(im.wheels, order, w)) w->simulate(*this, dt);
    for (auto& [order, j] : im.joints) j->ensureConstraint(*this);
    for (auto& [seq, b] : im.live) {
        applyPending(*b, dt);
        b->stepVelocity = fromBt(b->body->getLinearVelocity());
    }

    im.dyn.stepSimulation(dt, 0, dt);
    ++im.treeGen;

    for (auto& [seq, bp] : im.live) {
        BodyRec& b = *bp;
        if (!b.body || b.rb->isKinematic) continue;
        btRigidBody& body = *b.body;
        Rigidbody& rb = *b.rb;
        btVector3 w = body.getAngularVelocity();
        float maxW = std::max(0.f, rb.maxAngularVelocity);
        if (w.length2() > maxW * maxW) body.setAngularVelocity(w.normalized() * maxW);
        const btTransform& wt = body.getWorldTransform();
        if (!finite(wt.getOrigin()) || !finite(body.getLinearVelocity()) ||
            !finite(body.getAngularVelocity()) || !std::isfinite(wt.getRotation().w())) {
            if (!b.nanLogged)
                logError("Rigidbody on '" + rb.object().name() +
                         "' became invalid in the step; reset to its last good state");
            b.nanLogged = true;
            body.setWorldTransform(b.lastGood);
            body.setLinearVelocity(b.lastGoodV);
            body.setAngularVelocity(b.lastGoodW);
        }
        b.lastGood = body.getWorldTransform();
        b.lastGoodV = body.getLinearVelocity();
        b.lastGoodW = body.getAngularVelocity();
        Quat q = fromBt(b.lastGood.getRotation());
        Vec3 origin = fromBt(b.lastGood.getOrigin()) - q * b.com;
        Transform& t = rb.transform();
        // A body at rest comes back bit for bit: a root left as it is puts nothing on the write list, so
        // the next query has nothing of it to sync.
        const bool root = !t.parent();
        if (!root || !(t.localPosition() == origin)) t.setPosition(origin);
        if (!root || !(t.localRotation() == q)) t.setRotation(q);
        b.stamp = t.changeStamp();
        rb.velocity = fromBt(b.lastGoodV);
        rb.angularVelocity = fromBt(b.lastGoodW);
        b.writtenVelocity = rb.velocity;
        b.writtenAngular = rb.angularVelocity;
        rb.simulatedCom = fromBt(b.lastGood.getOrigin());
    }
    // Only a joint holding a constraint can break (a crowd's switched-off rigs hold none).
    std::vector<std::pair<uint64_t, Joint*>> joints;
    for (auto& [order, j] : im.joints)
        if (j->active()) joints.emplace_back(order, j);
    for (auto [order, j] : joints)
        if (listed(im.joints, order, j)) j->checkBreak(*this, dt);
    deliverEvents();
}

uint64_t PhysicsWorld::stateHash() {
    uint64_t h = 1469598103934665603ull;
    auto mixf = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) {
            h ^= (u >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    for (auto& [seq, b] : impl_->bodies) {
        if (!b->body) continue;
        const btTransform& t = b->body->getWorldTransform();
        for (float f :
             {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), t.getRotation().x(),
              t.getRotation().y(), t.getRotation().z(), t.getRotation().w(), b->body->getLinearVelocity().x(),
              b->body->getLinearVelocity().y(), b->body->getLinearVelocity().z()})
            mixf(f);
    }
    return h;
}

}  // namespace pf

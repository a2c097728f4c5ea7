// Inside the physics world: the Bullet objects behind each body and collider. Only platform/physics
// includes this.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform toBt(Vec3 p, Quat q) {
    return btTransform(toBt(q), toBt(p));
}

// Bits kept in a collision object's third user index, read by the broadphase filter without a lookup.
enum ObjectBits : int {
    kBitHasBody = 1 << 5,  // part of, or attached to, a rigid body (kinematic counts)
    kBitDynamic = 1 << 6,  // a dynamic body
    kBitTrigger = 1 << 7,
    kBitCompound = 1 << 8,  // a body's compound; children found by shape index
    kLayerMask = 31,
    // The surface's friction and bounce combine modes (FrictionCombine, two bits each), read when Bullet
    // combines the two sides of a contact.
    kFrictionCombineShift = 9,
    kBounceCombineShift = 11,
    kCombineBits = 15 << 9,
};

struct BodyRec;
class Joint;

// Numbers that decide a collider's shape (after scale); a change rebuilds it. Compared at every step, so it
// lives on the stack.
struct ShapeKey {
    std::array<float, 20> v{};
    int n = 0;
    void push(float f) { v[static_cast<size_t>(n++)] = f; }
    bool operator==(const ShapeKey& o) const {
        return n == o.n && std::equal(v.begin(), v.begin() + n, o.v.begin());
    }
};

// Records wait on the dirty lists until the next sync: added, written, moved (by a transform write here or
// above), or changed in a field the step compares.
struct ColRec {
    Collider* collider = nullptr;
    RawHandle handle;
    uint64_t seq = 0;
    bool valid = true;  // the shape's numbers are sane
    bool inWorld = false;
    BodyRec* body = nullptr;  // compound child of this body
    int childIndex = -1;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // standalone colliders
    // Mesh storage the shape points into.
    std::vector<btVector3> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<float> heightData;
    ShapeKey shapeKey;  // what the shape was built from (standalone) or last seen with (body members)
    bool hasShape = false;
    uint64_t stamp = ~0ull;
    int layer = 0;
    Rigidbody* attached = nullptr;  // at the last sync
    BodyRec* member = nullptr;      // the body this collider is a part of, as of its last sync
    bool dirty = false;
    bool refilter = false;  // its pairs are filtered again (ignored pairs, layer matrix)
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    RawHandle handle;
    uint64_t seq = 0;
    bool valid = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColRec*> children;  // the compound's, in child index order
    std::vector<ColRec*> wanted;    // colliders that are parts of this body (member == this)
    // Joints whose constraint holds this body.
    std::vector<Joint*> linked;
    // A kinematic body without colliders moves nothing: it stays out of Bullet's world (its joints and
    // island building never see it) until it has colliders, turns dynamic, or a joint to a dynamic body
    // needs it.
    bool inDyn = false;
    bool heldByJoint = false;
    bool dirty = false;
    bool refilter = false;
    bool builtAutoCom = true;
    Vec3 builtComField;
    std::vector<float> childKey;  // children and their local poses at the last build
    Vec3 com;                     // centre of mass, local to the body's object (unscaled frame)
    uint64_t stamp = ~0ull;
    float builtMass = -1;
    bool builtKinematic = false;
    bool builtGravity = true;
    int builtConstraints = -1;
    Vec3 writtenVelocity, writtenAngular;  // what the last write-back put in the mirrors
    Vec3 stepVelocity;  // m/s, linear velocity going into the last step: contacts report the approach
    btTransform lastGood;
    btVector3 lastGoodV, lastGoodW;
    bool nanLogged = false;
    // Kinematic, out of Bullet's world and carrying nothing: a move changes nothing until it joins.
    bool parked() const {
        return body && valid && !inDyn && builtKinematic && wanted.empty() && children.empty();
    }
};

struct PairKey {
    uint64_t a, b;  // collider creation orders, a < b
    bool operator<(const PairKey& o) const { return a != b ? (a < o.a || (a == o.a && b < o.b)) : (a < o.a); }
};

struct PairState {
    RawHandle ha, hb;        // colliders, a created first
    Collider* ca = nullptr;  // valid while the collider is known to the physics (see dying)
    Collider* cb = nullptr;
    uint64_t sa = 0, sb = 0;  // creation orders
    bool trigger = false;
    Collision forA, forB;  // contact data of this step
};

// An exit owed to one side of a pair whose other side left the simulation.
struct PendingExit {
    PairState pair;
    bool toFirst = false;  // the receiver; the other side is the one that left
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;

    std::map<uint64_t, std::unique_ptr<ColRec>> colliders;  // by creation order: deterministic walks
    std::map<uint64_t, std::unique_ptr<BodyRec>> bodies;
    std::map<uint64_t, WheelCollider*> wheels;  // by creation order
    std::map<uint64_t, Joint*> joints;
    // The records of each object, for marking what a transform write moved.
    struct OfObject {
        std::vector<ColRec*> colliders;
        std::vector<BodyRec*> bodies;
    };
    std::unordered_map<const Object*, OfObject> byObject;  // owns them; each object's slot points in
    uint64_t id;                                           // this service's mark in the objects' slots
    uint64_t walkEpoch = 0;  // set while one sync marks what was written: a subtree is walked once
    // Subtrees with nothing a move marks (no collider, only parked bodies) are skipped by the walks of later
    // syncs while their mark equals this; anything that could give a subtree such a record takes a new one.
    uint64_t quietGen = 0;
    void newQuietGen();
    OfObject* recordsOf(const Object& o) const {
        return o.physicsSlot.owner == id ? static_cast<OfObject*>(o.physicsSlot.records) : nullptr;
    }
    OfObject& recordsFor(const Object& o);
    void dropRecordsOf(const Object& o);
    std::map<uint64_t, BodyRec*> live;                  // the bodies in Bullet's world, by creation order
    std::vector<uint64_t> dirtyColliders, dirtyBodies;  // creation orders
    std::vector<RawHandle> writes;                      // scratch for the world's transform writes
    // Bumped by everything that can change the broadphase's trees (bodies and colliders added, removed,
    // rebuilt or moved, the step): the rays' cached neighbourhood below is good while it stands.
    uint64_t treeGen = 0;
    // The broadphase leaves in and around a region, in the order Bullet's ray walk meets them: the rays of
    // one car (its wheels', one after the other) all fall in the same region.
    struct RayRegion {
        uint64_t gen = ~0ull;
        btVector3 lo, hi;
        std::vector<const btDbvtNode*> leaves;
    } rayRegion;
    std::vector<const btDbvtNode*> rayStack;  // scratch for the walk that gathers them
    std::set<std::pair<RawHandle, RawHandle>> ignoredPairs;
    std::map<std::pair<uint64_t, uint64_t>, PairState> pairs;  // current overlaps
    std::vector<PendingExit> pendingExits;
    // Colliders of objects asked to be destroyed: out of the simulation, still in memory until their disable
    // hook at the end of the frame, where their owed exits are delivered.
    std::vector<std::pair<Collider*, RawHandle>> dying;
    bool holdExits = false;  // set while a destroy request takes colliders out

    ColRec* colliderOf(const btCollisionObject* o, int childIndex) const;
    BodyRec* bodyOf(const Rigidbody* rb) const;
    void mark(ColRec& r);
    void mark(BodyRec& b);
    // Whether anything was there to mark.
    bool markObject(const Object& o);
    bool markSubtree(const Object& o);
    void enterDyn(BodyRec& b, const Vec3& gravity);
    void leaveDyn(BodyRec& b);
    // Joints let go of a body's Bullet object before it leaves or is rebuilt.
    void unlinkJoints(PhysicsWorld& w, BodyRec& b);
    // Delivers the exits owed because `gone` left, now, while it can still be named (events.cpp).
    void deliverExitsOf(World& w, Collider& gone);
};

}  // namespace pf

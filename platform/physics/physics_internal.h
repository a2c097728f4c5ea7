// Inside the physics world: the Bullet objects behind each body and collider. Only platform/physics
// includes this.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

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
    std::vector<float> shapeKey;  // what the shape was built from
    uint64_t stamp = ~0ull;
    int layer = 0;
    Rigidbody* attached = nullptr;  // at the last sync
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    RawHandle handle;
    uint64_t seq = 0;
    bool valid = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColRec*> children;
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
    std::vector<WheelCollider*> wheels;
    std::vector<Joint*> joints;
    std::set<std::pair<RawHandle, RawHandle>> ignoredPairs;
    std::map<std::pair<uint64_t, uint64_t>, PairState> pairs;  // current overlaps
    std::vector<PendingExit> pendingExits;
    // Colliders of objects asked to be destroyed: out of the simulation, still in memory until their disable
    // hook at the end of the frame, where their owed exits are delivered.
    std::vector<std::pair<Collider*, RawHandle>> dying;
    bool holdExits = false;  // set while a destroy request takes colliders out
    uint64_t lastTransformVersion = ~0ull;
    bool structureDirty = true;

    ColRec* colliderOf(const btCollisionObject* o, int childIndex) const;
    BodyRec* bodyOf(const Rigidbody* rb) const;
    // Delivers the exits owed because `gone` left, now, while it can still be named (events.cpp).
    void deliverExitsOf(World& w, Collider& gone);
};

}  // namespace pf

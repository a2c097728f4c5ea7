// Plain data of the physics API: hits, contacts, force modes, layers. No Bullet type appears in any
// physics header the game includes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/runtime/ref.h"

namespace pf {

class Collider;
class Rigidbody;

enum class ForceMode {
    Force,           // newtons, spread over the step (F * dt)
    Acceleration,    // m/s^2, mass ignored
    Impulse,         // N*s, at once
    VelocityChange,  // m/s, at once, mass ignored
};

// Whether a query reports trigger colliders; the default reports them.
enum class QueryTriggers { Default, Ignore, Collide };

// Axis locks of a rigid body (bit flags).
enum RigidbodyConstraints : int {
    kFreezeNone = 0,
    kFreezePositionX = 1 << 1,
    kFreezePositionY = 1 << 2,
    kFreezePositionZ = 1 << 3,
    kFreezeRotationX = 1 << 4,
    kFreezeRotationY = 1 << 5,
    kFreezeRotationZ = 1 << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

constexpr int kIgnoreRaycastLayer = 2;
// Every layer but "Ignore Raycast".
constexpr uint32_t kDefaultQueryMask = ~(1u << kIgnoreRaycastLayer);
constexpr float kInfiniteDistance = 1e30f;

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;  // metres from the origin (for sphere casts: the swept distance)
    Vec2 textureCoord;   // where the collider has one (terrain, meshes with UVs)
    int triangleIndex = -1;
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // the attached body, which may sit on an ancestor
    // "The hit object": the body's object when there is a body, else the collider's.
    Ref<Transform> transform;
};

struct ContactPoint {
    Vec3 point;
    Vec3 normal;  // pointing from the other collider toward this one
    float separation = 0;
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

// What a contact event tells one side about the other.
struct Collision {
    Ref<Collider> collider;      // the other collider
    Ref<Rigidbody> rigidbody;    // its attached body (may be null)
    Ref<Transform> transform;    // the other hit object
    Ref<Collider> thisCollider;  // this side's collider of the pair
    Vec3 relativeVelocity;       // other minus this, m/s
    Vec3 impulse;                // total impulse of this step, N*s
    std::vector<ContactPoint> contacts;
};

}  // namespace pf

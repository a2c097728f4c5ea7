// A character moved by its own scripts rather than by a rigid body. Once per frame it sends "SuperUpdate"
// to its object (where a state machine moves the character), then resolves the result against the world:
// pushes the character's capsule out of the colliders it overlaps, looks for the ground below, keeps it
// from walking up ground steeper than the slope limit, and clamps it onto walkable ground it stands on.
// Standing on ground whose object carries a MovingGround, it moves along with that object.
//
// The capsule is the first CapsuleCollider on the object or its children; it is tested as a column of
// spheres of its radius, from the feet sphere (lowest along `up`) to the head sphere.
#pragma once

#include <optional>

#include "platform/math/quat.h"
#include "platform/physics/physics_types.h"
#include "platform/runtime/object.h"

namespace pf {

class CapsuleCollider;
class Collider;
class PhysicsWorld;

// The ground found below the feet by the last probe.
struct GroundInfo {
    Vec3 point;          // world, where the feet sphere rests (or would rest) on it
    Vec3 normal;         // unit, of the ground at that point
    float distance = 0;  // metres the feet sphere would drop along up to rest there (negative: sunk in)
    Ref<Collider> collider;
};

class CharacterController : public Component {
    PF_COMPONENT(CharacterController)
  public:
    Vec3 up = Vec3::up();            // the character's up axis, world; need not be unit
    float slopeLimit = 60;           // degrees from up: steeper ground cannot be walked up or stood on
    float groundProbeDistance = 15;  // metres below the feet the ground is looked for
    float groundedDistance = 0.5f;   // metres: ground this close counts as stood on (clamping, carrying)
    bool clampToGround = true;       // snap onto walkable ground within groundedDistance
    bool slopeLimiting = true;       // remove the uphill part of a move on too steep ground
    uint32_t layerMask = kDefaultQueryMask;  // layer bits of what the character collides with and stands on

    static void reflect(TypeBuilder<CharacterController>& t);
    void update() override;
    void onDisable() override;

    // Unit up (world up when `up` is zero).
    Vec3 upAxis() const;
    // Whether the last probe found walkable ground (no steeper than slopeLimit) at most `distance` metres
    // below the feet.
    bool IsGrounded(float distance) const;
    // As IsGrounded; `groundNormal` gets the normal of the ground found (also when too far or too steep to
    // count), zero without any.
    bool IsGrounded(float distance, Vec3& groundNormal) const;
    const std::optional<GroundInfo>& ground() const { return ground_; }

  private:
    // The capsule in world space: the centres of the feet and head spheres, and their radius.
    struct Column {
        Vec3 feet, head;
        float radius = 0;
        int spheres = 1;
        Vec3 centre(int i) const;
    };
    std::optional<Column> column();
    bool isOwn(const Collider& c) const;
    void carry();
    void collideWithWorld(PhysicsWorld& pw);
    bool pushBack(PhysicsWorld& pw);
    void probeGround(PhysicsWorld& pw);
    bool limitSlope();
    void clamp();
    void rememberCarrier();
    void moveBy(Vec3 d);

    struct Carrier {
        Ref<Transform> ground;
        Vec3 position;
        Quat rotation;
    };

    Ref<CapsuleCollider> capsule_;
    std::optional<GroundInfo> ground_;
    std::optional<Carrier> carrier_;
    Vec3 initialPosition_;  // where this frame's movement began
    bool noCapsuleLogged_ = false;
};

}  // namespace pf

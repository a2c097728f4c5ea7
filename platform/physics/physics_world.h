// The physics of one world, on Bullet: bodies, colliders, queries, contact and trigger events, joints and
// wheel colliders, stepped in the fixed steps of the frame. The game never sees a Bullet type.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/physics_types.h"
#include "platform/runtime/world.h"

namespace pf {

class Collider;
class Rigidbody;
class WheelCollider;
class Joint;

class PhysicsWorld : public Service {
  public:
    // Adds the service to the world when it is not there yet.
    static PhysicsWorld& install(World& w);
    static PhysicsWorld* of(World& w) { return w.service<PhysicsWorld>(); }

    explicit PhysicsWorld(World& w);
    ~PhysicsWorld() override;

    Vec3 gravity() const { return gravity_; }
    void setGravity(Vec3 g);
    // Whether queries report trigger colliders unless they say otherwise.
    bool queriesHitTriggers = true;

    // ---- layers ----
    void setLayerName(int layer, std::string name);
    const std::string& layerName(int layer) const;
    // -1 when no layer has that name.
    int nameToLayer(std::string_view name) const;
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool layerCollisionIgnored(int a, int b) const;
    void ignoreCollision(const Collider& a, const Collider& b, bool ignore = true);
    bool collisionIgnored(const Collider& a, const Collider& b) const;

    // ---- queries (transform writes are seen at once) ----
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
                                      uint32_t mask = kDefaultQueryMask,
                                      QueryTriggers triggers = QueryTriggers::Default);
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
                                       uint32_t mask = kDefaultQueryMask,
                                       QueryTriggers triggers = QueryTriggers::Default);
    std::optional<RaycastHit> linecast(Vec3 from, Vec3 to, uint32_t mask = kDefaultQueryMask,
                                       QueryTriggers triggers = QueryTriggers::Default);
    // Colliders overlapping at the start are not reported.
    std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction,
                                         float maxDistance = kInfiniteDistance,
                                         uint32_t mask = kDefaultQueryMask,
                                         QueryTriggers triggers = QueryTriggers::Default);
    // Colliders of active objects touching the sphere, in a stable order (creation order).
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t mask = kDefaultQueryMask,
                                         QueryTriggers triggers = QueryTriggers::Default);
    bool checkSphere(Vec3 center, float radius, uint32_t mask = kDefaultQueryMask,
                     QueryTriggers triggers = QueryTriggers::Default);

    // Brings transform writes, added or changed colliders and bodies into the simulation.
    void sync();
    // A hash of every body's pose and velocity, for determinism tests.
    uint64_t stateHash();
    size_t bodyCount() const;
    size_t colliderCount() const;

    // ---- frame hooks ----
    void fixedStep(World& w, float dt) override;
    void destroyRequested(World& w, Object& o) override;
    void componentRemoved(World& w, Component& c) override;
    void activeChanged(World& w, Object& o) override;

    // ---- used by the components ----
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& b);
    void removeBody(Rigidbody& b);
    // Bumped when a wheel joins or leaves: wheels cache what depends on their siblings.
    uint64_t wheelsVersion() const { return wheelsVersion_; }
    void addWheel(WheelCollider& w);
    void removeWheel(WheelCollider& w);
    void addJoint(Joint& j);
    void removeJoint(Joint& j);

    struct Impl;
    Impl& impl() { return *impl_; }
    World& world() { return *world_; }

  private:
    // Compares the fields a step depends on, then syncs.
    void syncForStep();
    void deliverEvents();

    World* world_;
    uint64_t wheelsVersion_ = 0;
    Vec3 gravity_{0, -9.81f, 0};
    std::array<std::string, 32> layerNames_;
    std::array<uint32_t, 32> layerMatrix_;  // bit b of entry a: layers a and b collide
    std::unique_ptr<Impl> impl_;
};

}  // namespace pf

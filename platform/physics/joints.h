// Joints between a body and another body or the world.
#pragma once

#include <limits>
#include <memory>

#include "platform/core/world.h"

namespace pf {

class PhysicsWorld;
class Rigidbody;

class Joint : public Component {
    PF_COMPONENT(Joint)
  public:
    Ref<Rigidbody> connectedBody;                                // null joins the world
    float breakForce = std::numeric_limits<float>::infinity();   // N
    float breakTorque = std::numeric_limits<float>::infinity();  // N*m
    Vec3 anchor;                                                 // local to this object, metres
    Vec3 axis{1, 0, 0};                                          // local
    bool enableCollision = false;

    Joint();
    ~Joint() override;
    static void reflect(TypeBuilder<Joint>& t);
    void onEnable() override;
    void onDisable() override;

    // Called by the physics world.
    virtual void ensureConstraint(PhysicsWorld& w);
    virtual void destroyConstraint(PhysicsWorld& w);
    virtual void checkBreak(PhysicsWorld& w, float dt);
    virtual void bodyRemoved(PhysicsWorld& w, Rigidbody& b);

    struct Impl;

  protected:
    std::unique_ptr<Impl> impl_;
};

void registerPhysicsJointComponents();

}  // namespace pf

// A navigation agent: plans a path to a destination over the world's navigation mesh (a straight line when
// there is none) and, each frame, works out the velocity it wants and, unless told not to, moves its
// object along the path.
#pragma once

#include <optional>
#include <vector>

#include "platform/runtime/object.h"
#include "platform/services/nav_mesh.h"

namespace pf {

class NavMeshAgent : public Component {
    PF_COMPONENT(NavMeshAgent)
  public:
    float radius = 0.5f;         // metres
    float height = 2;            // metres
    float speed = 3.5f;          // m/s, top speed along the path
    float acceleration = 8;      // m/s^2, both speeding up and braking
    float angularSpeed = 120;    // degrees per second the object turns toward its motion
    float stoppingDistance = 0;  // metres short of the destination where the agent stops
    int avoidancePriority = 50;  // 0 (most important) to 99
    bool autoBraking = true;     // slow down to arrive rather than overshoot
    bool updatePosition = true;  // false: the agent only plans; its owner moves the object
    bool updateRotation = true;
    // Stops motion along the path while true; the path is kept.
    bool isStopped = false;

    static void reflect(TypeBuilder<NavMeshAgent>& t);
    void onEnable() override;
    void onDisable() override;

    // Plans at once. False (and no path) when the mesh cannot be found near the agent or the destination.
    bool setDestination(Vec3 target);
    // The destination as planned: clamped onto the mesh.
    Vec3 destination() const { return destination_; }
    void resetPath();
    // Moves the object to the nearest mesh point and drops the path.
    bool warp(Vec3 position);

    bool hasPath() const { return status_ != NavPathStatus::Invalid; }
    bool pathPending() const { return false; }  // planning is synchronous
    NavPathStatus pathStatus() const { return status_; }
    // From the agent's position at the last plan or pass to the destination.
    const std::vector<Vec3>& pathCorners() const { return corners_; }
    Vec3 steeringTarget() const;
    // World m/s toward the steering target as of the last navigation pass (zero when stopped or arrived).
    // On a mesh it includes the turn away from other agents.
    Vec3 desiredVelocity() const { return desiredVelocity_; }
    // World m/s the agent moved by in the last pass.
    Vec3 velocity() const { return velocity_; }
    // Metres along the path still to go; 0 without a path.
    float remainingDistance() const;
    // Whether the world's mesh is what plans (false: the straight-line fallback).
    bool onNavMesh() const;

    // The navigation pass, once per frame with the frame time, without avoidance.
    void step(NavMesh& nav, float dt);

  private:
    friend class NavMesh;
    void plan(NavMesh& nav, Vec3 from);
    // The pass in two halves, so that every agent's wish is known before any moves. prepare plans and
    // works out the desired velocity (false: there is nothing to walk); move walks the path, or, with
    // `steer` (world m/s) from avoidance, straight along it and kept on the mesh.
    bool prepare(NavMesh& nav, float dt);
    void move(NavMesh& nav, float dt, std::optional<Vec3> steer);

    Vec3 destination_;
    Vec3 requested_;
    std::vector<Vec3> corners_;
    size_t next_ = 1;  // the corner being walked toward
    NavPathStatus status_ = NavPathStatus::Invalid;
    Vec3 desiredVelocity_;
    Vec3 velocity_;
    float currentSpeed_ = 0;
    Vec3 lastPosition_;
    uint64_t planVersion_ = 0;
    bool usedMesh_ = false;
    // Of the pass under way: where it started, the speed wanted (m/s) and the distance to go (metres).
    Vec3 passStart_;
    float want_ = 0;
    float toGo_ = 0;
};

// Bakes the world's navigation mesh when the scene starts, with the settings in its fields.
class NavMeshSurface : public Component {
    PF_COMPONENT(NavMeshSurface)
  public:
    uint32_t walkableMask = kDefaultQueryMask;  // layer bits
    uint32_t obstacleMask = ~0u;                // layer bits
    float agentRadius = 0.5f;                   // metres
    float agentHeight = 2;                      // metres
    float agentMaxClimb = 0.4f;                 // metres
    float agentMaxSlope = 45;                   // degrees
    float cellSize = 0.25f;                     // metres
    static void reflect(TypeBuilder<NavMeshSurface>& t);
    void start() override;
    NavMeshBuildSettings buildSettings() const;
};

// Registers NavMeshAgent and NavMeshSurface.
void registerNavigationComponents();

}  // namespace pf

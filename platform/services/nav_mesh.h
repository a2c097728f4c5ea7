// The navigation service of one world: a navigation mesh baked from the scene's static colliders, path and
// surface queries on it, and the frame pass that steers every NavMeshAgent. Without a baked mesh the queries
// answer with straight lines, so agents behave the same way on any scene. No navigation library type
// appears in this header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/physics_types.h"
#include "platform/runtime/world.h"

namespace pf {

class NavMeshAgent;

struct NavMeshBuildSettings {
    // Static colliders (no rigid body) on these layers are ground to walk on where their slope allows.
    uint32_t walkableMask = kDefaultQueryMask;
    // Static colliders on these layers (and not walkable) block: walls, buildings, props.
    uint32_t obstacleMask = ~0u;
    float agentRadius = 0.5f;             // metres kept clear of walls and edges
    float agentHeight = 2;                // metres of head room needed
    float agentMaxClimb = 0.4f;           // metres of step an agent walks up
    float agentMaxSlope = 45;             // degrees
    float cellSize = 0.25f;               // metres, horizontal voxel size
    float cellHeight = 0.2f;              // metres, vertical voxel size
    float maxEdgeLength = 12;             // metres, longest polygon edge along a wall
    float maxSimplificationError = 1.3f;  // cells a simplified border may stray
    float minRegionArea = 4;              // square metres: smaller islands are dropped
    float mergeRegionArea = 20;           // square metres: smaller regions merge into neighbours
    float detailSampleDistance = 6;       // cells between height samples of the detail mesh
    float detailSampleMaxError = 1;       // cells of height error the detail mesh may keep

    // Empty when usable, else the field that is wrong.
    std::string validate() const;
};

enum class NavPathStatus { Complete, Partial, Invalid };

struct NavPath {
    NavPathStatus status = NavPathStatus::Invalid;
    std::vector<Vec3> corners;  // world metres, from the start to the (clamped) end
};

class NavMesh : public Service {
  public:
    static NavMesh& install(World& w);
    static NavMesh* of(World& w) { return w.service<NavMesh>(); }

    explicit NavMesh(World& w);
    ~NavMesh() override;

    // Builds from the colliders of the active objects now in the world, replacing any earlier mesh. False
    // (logged, with no mesh left) when the settings are bad, nothing is walkable or the build fails.
    bool bake(const NavMeshBuildSettings& s = {});
    void clear();
    bool hasMesh() const;
    const NavMeshBuildSettings& settings() const { return settings_; }
    int polygonCount() const;
    // Bumped by every bake and clear, so agents know to plan again.
    uint64_t version() const { return version_; }

    // Half size of the box searched for the mesh around a query point (metres); a destination farther off
    // the mesh than this fails.
    Vec3 searchExtents{4, 4, 4};

    // The nearest point of the mesh within searchExtents; without a mesh, the point itself.
    std::optional<Vec3> samplePosition(Vec3 p) const;
    // The corners of the shortest path. Without a mesh: the straight line. The end is clamped onto the
    // mesh; an end the mesh cannot reach gives a partial path to the nearest reachable point.
    NavPath findPath(Vec3 from, Vec3 to) const;
    // The mesh surface right above or below `p` (within the agent height); empty off the mesh or without one.
    std::optional<Vec3> projectToSurface(Vec3 p) const;
    // Where a straight walk from `from` (on the mesh) toward `to` ends, sliding along the mesh's edges;
    // `from` when it is off the mesh; `to` without a mesh.
    Vec3 moveAlongSurface(Vec3 from, Vec3 to) const;

    void animate(World& w, float dt) override;

    // Used by the agents.
    void addAgent(NavMeshAgent& a);
    void removeAgent(NavMeshAgent& a);
    size_t agentCount() const { return agents_.size(); }

  private:
    struct Impl;
    World* world_;
    NavMeshBuildSettings settings_;
    std::unique_ptr<Impl> impl_;
    uint64_t version_ = 0;
    std::vector<Ref<NavMeshAgent>> agents_;
};

}  // namespace pf

// Collider components. A collider under a Rigidbody (on its object or a descendant without a body of its
// own) is part of that body; one without is static and follows its transform. Triggers report overlaps
// and never push.
#pragma once

#include <optional>
#include <vector>

#include "platform/math/bounds.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_types.h"
#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"

namespace pf {

class Rigidbody;

enum class ColliderKind { Box, Sphere, Capsule, Mesh, Terrain };

class Collider : public Component {
    PF_COMPONENT(Collider)
  public:
    bool isTrigger = false;
    AssetRef<PhysicMaterial> material;

    static void reflect(TypeBuilder<Collider>& t);
    virtual ColliderKind kind() const = 0;

    // The body this collider belongs to: on this object or the nearest ancestor (null when static).
    Rigidbody* attachedRigidbody() const;
    // "The hit object": the attached body's object, else this collider's.
    Object& hitObject() const;
    // The shared material's name plus " (Instance)"; "Default (Instance)" without one.
    std::string materialName() const;
    // World-space box around the collider.
    Bounds bounds() const;
    // The closest point on the collider to `p` (world); inside points give the nearest surface point.
    std::optional<Vec3> closestPoint(Vec3 p) const;
    Vec3 closestPointOnBounds(Vec3 p) const { return bounds().closestPoint(p); }
    // Whether a world point lies inside the collider's volume (meshes: never).
    bool contains(Vec3 p) const;

    void onEnable() override;
    void onDisable() override;

    // Checks the shape's numbers; empty when valid, else the field that is wrong.
    virtual std::string validate() const = 0;
    // Local-space box of the shape (before the object's scale), for bounds.
    virtual Bounds localBounds() const = 0;
};

class BoxCollider : public Collider {
    PF_COMPONENT(BoxCollider)
  public:
    Vec3 center;         // local, metres
    Vec3 size{1, 1, 1};  // local, metres
    static void reflect(TypeBuilder<BoxCollider>& t);
    ColliderKind kind() const override { return ColliderKind::Box; }
    std::string validate() const override;
    Bounds localBounds() const override { return Bounds(center, size); }
};

class SphereCollider : public Collider {
    PF_COMPONENT(SphereCollider)
  public:
    Vec3 center;
    float radius = 0.5f;  // metres, scaled by the largest axis of the object's scale
    static void reflect(TypeBuilder<SphereCollider>& t);
    ColliderKind kind() const override { return ColliderKind::Sphere; }
    std::string validate() const override;
    Bounds localBounds() const override { return Bounds(center, Vec3::one() * (2 * radius)); }
};

class CapsuleCollider : public Collider {
    PF_COMPONENT(CapsuleCollider)
  public:
    Vec3 center;
    float radius = 0.5f;  // metres
    float height = 2;     // metres, end to end including the caps
    int direction = 1;    // axis: 0 x, 1 y, 2 z
    static void reflect(TypeBuilder<CapsuleCollider>& t);
    ColliderKind kind() const override { return ColliderKind::Capsule; }
    std::string validate() const override;
    Bounds localBounds() const override;
};

// A triangle mesh (static or kinematic only) or, with `convex`, its convex hull (any body).
class MeshCollider : public Collider {
    PF_COMPONENT(MeshCollider)
  public:
    std::vector<Vec3> vertices;  // local, metres
    std::vector<int> triangles;  // three indices per triangle, clockwise seen from the front
    std::vector<Vec2> uvs;       // optional, one per vertex, for hit texture coordinates
    bool convex = false;
    static void reflect(TypeBuilder<MeshCollider>& t);
    ColliderKind kind() const override { return ColliderKind::Mesh; }
    std::string validate() const override;
    Bounds localBounds() const override;
    // Replaces the mesh; the physics rebuilds the shape at the next sync.
    void setMesh(std::vector<Vec3> v, std::vector<int> tris);
    uint64_t meshVersion = 0;
};

// A height field over x and z with texture weights per cell.
class TerrainCollider : public Collider {
    PF_COMPONENT(TerrainCollider)
  public:
    int resolution = 2;            // samples per side (>= 2)
    Vec3 size{100, 10, 100};       // x width, y height of a sample of 1, z length; metres
    std::vector<float> heights;    // resolution^2 samples in 0..1, row by row along z (index z * res + x)
    int alphamapResolution = 0;    // cells per side of the texture weights
    int alphamapLayers = 0;        // layers in order (the city uses asphalt, sand, grass)
    std::vector<float> alphamaps;  // (z * res + x) * layers + layer
    static void reflect(TypeBuilder<TerrainCollider>& t);
    ColliderKind kind() const override { return ColliderKind::Terrain; }
    std::string validate() const override;
    Bounds localBounds() const override;
    // Height of the surface (world y) at a world x, z; clamped to the terrain's edges.
    float sampleHeight(Vec3 worldPoint) const;
    // The layer weights of the cell under a world x, z, indices clamped to the map; missing layers read 0.
    std::vector<float> weightsAt(Vec3 worldPoint) const;
    uint64_t dataVersion = 0;
};

void registerPhysicsComponents();

}  // namespace pf

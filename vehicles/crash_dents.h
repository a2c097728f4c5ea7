// The crash dents of a wheel-collider car controller: its body meshes dent around each contact of a hard
// impact (never farther than `maximumDamage` from the rest shape), a pool of spark systems plays at the
// contact, and the dents can be repaired over time. The controller derives from it (the fields are its own
// and it registers them), calls DamageInit when it sets up, Counts and DamageStep from its collision
// handling and Damage every frame.
#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "platform/physics/physics_types.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/object.h"
#include "platform/runtime/random.h"
#include "platform/scene/asset_library.h"

namespace city {

// The rest vertices of one deformable mesh.
struct originalMeshVerts {
    PF_RECORD(originalMeshVerts)
    std::vector<pf::Vec3> meshVerts;  // local metres

    static void reflect(pf::RecordBuilder<originalMeshVerts>& r) { r.PF_FIELD(meshVerts); }
};

struct CrashDents {
    bool useDamage = true;
    std::vector<pf::Ref<pf::MeshFilter>> deformableMeshFilters;  // empty: every body mesh but the wheels
    std::vector<originalMeshVerts> originalMeshData;             // in the order of deformableMeshFilters
    float damageRadius = 0.5f;                                   // metres around a contact
    float randomizeVertices = 1;      // jitter; a unit gives 2 mm per dented vertex
    float maximumDamage = 0.5f;       // metres a vertex may move from its rest; 0: no limit
    float minimumCollisionForce = 5;  // m/s
    float damageMultiplier = 1;
    pf::Vec3 localVector;            // the last hard impact's dent, car frame
    pf::TemplateRef contactSparkle;  // spark particles; none: no sparks
    int maximumContactSparkle = 5;   // pooled spark systems
    std::vector<pf::Ref<pf::ParticleSystem>> contactSparkeList;
    pf::Ref<pf::Object> allContactParticles;           // parent of the pool, under the car
    bool sleep = true;                                 // nothing to repair
    bool repairNow = false;                            // repair the dents over time
    float minimumVertDistanceForDamagedMesh = 0.002f;  // metres under which a vertex counts as repaired

    // Collects the meshes (skipping the objects of `wheels`), their rest shapes and the spark pool.
    void DamageInit(pf::Object& car, const std::vector<pf::Transform*>& wheels);
    void LoadOriginalMeshData();
    // A collision of the car's body counts (for the crash sound and the damage) when it has a contact and
    // either the relative speed reaches minimumCollisionForce or the other object is on layer 12.
    bool Counts(const pf::Collision& c) const;
    // The damage of a counted collision: sparks at the first contact, and with `dent` the meshes dent
    // when the impact along the contact normal is hard enough.
    void DamageStep(pf::Object& car, const pf::Collision& c, bool dent);
    // Counts, then DamageStep with dents while useDamage. True when it counted.
    bool Collide(pf::Object& car, const pf::Collision& c);
    void DeformMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& rest, const pf::Collision& c,
                    float impactFactor, pf::Transform& meshTransform, pf::Random& rnd);
    void CollisionParticles(pf::Vec3 point);
    // The repair step; dt in seconds.
    void Damage(float dt);
};

}  // namespace city

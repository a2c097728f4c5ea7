// Dents a car on impact: body-mesh vertices near the first contact move along the impact, attached parts
// shift and twist, mesh colliders take the dented shape, and dents may spring back over time. Acts only
// while it is enabled and the option "car_damage2" is non-zero; people walking into the car do not dent it.
#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_types.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/runtime/object.h"

namespace city {

// The rest vertices of one mesh.
struct VertexData1 {
    PF_RECORD(VertexData1)
    std::vector<pf::Vec3> permaVerts;  // local metres

    static void reflect(pf::RecordBuilder<VertexData1>& r) { r.PF_FIELD(permaVerts); }
};

class CarDamage : public pf::Component {
    PF_COMPONENT(CarDamage)
  public:
    float minForce = 1;                 // m/s, the least relative speed that dents
    float multiplier = 0.2f;            // dent strength
    float deformRadius = 1;             // metres around the contact
    float deformNoise = 0.01f;          // metres of random jitter per dented vertex
    float deformNodeRadius = 2;         // metres within which attached parts twist
    float maxDeform = 0.3f;             // metres a vertex or part may move from its rest
    float maxNodeRotationStep = 10;     // degrees of twist per impact at the contact
    float maxNodeRotation = 10;         // degrees a part may twist in one impact
    float bounceBackSpeed = 0.1f;       // share of the dent undone per second
    float bounceBackSleepCap = 0.002f;  // metres under which a dent counts as gone
    bool autoBounce = false;
    std::vector<pf::Ref<pf::MeshFilter>> DeformMeshes;
    std::vector<pf::Ref<pf::Object>> DeformNodes;
    std::vector<pf::Ref<pf::MeshCollider>> DeformColliders;

    std::vector<VertexData1> m_meshData;
    std::vector<VertexData1> m_colliderData;
    std::vector<pf::Vec3> m_permaNodes;       // rest local positions, metres
    std::vector<pf::Vec3> m_permaNodeAngles;  // rest local euler angles, degrees in -180..180
    std::vector<bool> m_nodeModified;
    bool m_sleep = true;
    bool m_doBounce = false;

    static void reflect(pf::TypeBuilder<CarDamage>& t);

    void start() override;
    void update() override;
    void onCollisionEnter(const pf::Collision& c) override;

    void DoBounce() {
        m_sleep = false;
        m_doBounce = true;
    }
    void DeformMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& permaVerts, pf::Transform& t,
                    const std::vector<pf::ContactPoint>& contacts, pf::Vec3 force);
    bool DeformNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 permaAngles, pf::Vec3 point,
                    pf::Vec3 force);
    bool BounceMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& permaVerts, float step);
    bool BounceNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 permaAngles, float step);
    void RestoreNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 permaAngles);
    void RestoreColliders();

  private:
    bool optionOn();
    // Dents a vertex list from its rest shape; false when the first contact is a wheel's or is missing.
    bool deformVertices(std::vector<pf::Vec3>& verts, const std::vector<pf::Vec3>& permaVerts,
                        pf::Transform& t, const std::vector<pf::ContactPoint>& contacts, pf::Vec3 force);
    bool started_ = false;
};

}  // namespace city

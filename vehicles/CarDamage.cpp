/*
 * Dents a car's meshes, mesh colliders and loose parts on impact and can ease them back. start
 * records the rest shape of each entry, in lists that run parallel to the Deform lists, and
 * nothing happens before it has run. onCollisionEnter pushes whatever lies near a contact, held
 * within maxDeform of rest, and clears m_sleep. update then moves meshes and parts towards rest
 * each frame until all are close enough, sets m_sleep again and puts the colliders back in one
 * step.
 */
#include "vehicles/CarDamage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Functions.h"
#include "platform/base/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/world.h"

namespace city {
namespace {

bool isWheel(const pf::Ref<pf::Collider>& c) {
    const pf::Collider* col = c.get();
    return col && col->object().getComponent<pf::WheelCollider>() != nullptr;
}

bool finite(pf::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Keeps v within `limit` of its rest position, along the same direction.
pf::Vec3 limitTo(pf::Vec3 v, pf::Vec3 rest, float limit) {
    const pf::Vec3 off = v - rest;
    const float len = off.length();
    // The zero test keeps the division below valid. With rest at the origin, v (3, 4, 0) and limit
    // 2, the length 5 is scaled by 0.4 to give (1.2, 1.6, 0); a negative limit gives the rest
    // position.
    if (len <= limit || len <= 0) return v;
    return rest + off * (std::max(limit, 0.f) / len);
}

// Normals and bounds derive from the vertices, so they are redone after the new ones are set;
// otherwise lighting and culling would follow the old shape.
void writeBack(pf::Mesh& mesh, std::vector<pf::Vec3> verts) {
    mesh.setVertices(std::move(verts));
    mesh.recalculateNormals();
    mesh.recalculateBounds();
}

// The body's centre of mass as it was, to put back after a collider shape changes.
struct MassCentre {
    bool automatic = true;
    pf::Vec3 local;
};

MassCentre remember(const pf::Rigidbody* rb) {
    if (!rb) return {};
    return {rb->automaticCenterOfMass, rb->centerOfMass};
}

void restore(pf::Rigidbody* rb, const MassCentre& m) {
    if (!rb) return;
    // An automatic centre is reset rather than pinned to the remembered point; only one set by
    // hand is written back.
    if (m.automatic)
        rb->resetCenterOfMass();
    else
        rb->setCenterOfMass(m.local);
}

}  // namespace

void CarDamage::reflect(pf::TypeBuilder<CarDamage>& t) {
    t.PF_FIELD(minForce)
        .PF_FIELD(multiplier)
        .PF_FIELD(deformRadius)
        .PF_FIELD(deformNoise)
        .PF_FIELD(deformNodeRadius)
        .PF_FIELD(maxDeform)
        .PF_FIELD(maxNodeRotationStep)
        .PF_FIELD(maxNodeRotation)
        .PF_FIELD(bounceBackSpeed)
        .PF_FIELD(bounceBackSleepCap)
        .PF_FIELD(autoBounce)
        .PF_FIELD(DeformMeshes)
        .PF_FIELD(DeformNodes)
        .PF_FIELD(DeformColliders)
        .PF_FIELD(m_meshData)
        .PF_FIELD(m_colliderData)
        .PF_FIELD(m_permaNodes)
        .PF_FIELD(m_permaNodeAngles)
        .PF_FIELD(m_sleep)
        .PF_FIELD(m_doBounce)
        .PF_OP(DoBounce)
        .PF_OP(RestoreColliders);
}

// Read afresh on each collision and each frame, so switching the setting works at once, and
// switching it off halts a spring-back midway.
bool CarDamage::optionOn() {
    return world().prefs().getInt("car_damage2") != 0;
}

void CarDamage::start() {
    m_meshData.clear();
    for (auto& f : DeformMeshes) {
        pf::MeshFilter* mf = f.get();
        // A missing mesh still gets an empty entry, so index i means the same part in both lists.
        // The collider and node lists below do likewise.
        m_meshData.push_back({mf && mf->sharedMesh() ? mf->mesh()->vertices() : std::vector<pf::Vec3>{}});
    }
    m_colliderData.clear();
    for (auto& c : DeformColliders) m_colliderData.push_back({c ? c->vertices : std::vector<pf::Vec3>{}});
    m_permaNodes.clear();
    m_permaNodeAngles.clear();
    for (auto& n : DeformNodes) {
        pf::Object* o = n.get();
        m_permaNodes.push_back(o ? o->transform().localPosition() : pf::Vec3{});
        // BounceNode passes the current angles through the same function, so its differences
        // compare like with like.
        m_permaNodeAngles.push_back(o ? Functions::Angle180(o->transform().localEulerAngles()) : pf::Vec3{});
    }
    m_nodeModified.assign(DeformNodes.size(), false);
    started_ = true;
}

void CarDamage::onCollisionEnter(const pf::Collision& c) {
    if (!started_ || !enabled() || !optionOn()) return;
    // Despite its name, minForce is compared with the relative speed of the impact; mass plays no
    // part.
    if (c.relativeVelocity.length() < minForce) return;
    if (pf::Transform* other = c.transform.get())
        if (other->root().object().compareTag("man")) return;

    // Wakes update, which would otherwise leave the new dent out of the spring-back.
    m_sleep = false;
    // Turned into the car's own frame so that the push follows the body. With a multiplier of 1, a
    // relative speed of 20 gives a push of length 2.
    const pf::Vec3 force = transform().inverseTransformDirection(c.relativeVelocity) * multiplier * 0.1f;

    for (size_t i = 0; i < DeformMeshes.size() && i < m_meshData.size(); ++i) {
        pf::MeshFilter* mf = DeformMeshes[i].get();
        if (!mf || !mf->sharedMesh()) continue;
        DeformMesh(*mf->mesh(), m_meshData[i].permaVerts, mf->transform(), c.contacts, force);
    }

    if (!DeformColliders.empty()) {
        auto* rb = getComponent<pf::Rigidbody>();
        // Taken once before the first shape changes and restored once after the last, so the
        // handling does not shift with the dents.
        const MassCentre centre = remember(rb);
        for (size_t i = 0; i < DeformColliders.size() && i < m_colliderData.size(); ++i) {
            pf::MeshCollider* mc = DeformColliders[i].get();
            if (!mc) continue;
            std::vector<pf::Vec3> verts = mc->vertices;
            if (deformVertices(verts, m_colliderData[i].permaVerts, mc->transform(), c.contacts, force))
                mc->setMesh(std::move(verts), mc->triangles);
        }
        restore(rb, centre);
    }

    // Cleared per collision, so a part is moved by the first contact that reaches it and not again
    // by the others. Meshes and colliders use only the first contact of the collision.
    std::fill(m_nodeModified.begin(), m_nodeModified.end(), false);
    for (const pf::ContactPoint& cp : c.contacts) {
        if (isWheel(cp.thisCollider)) continue;
        for (size_t i = 0; i < DeformNodes.size() && i < m_permaNodes.size() && i < m_nodeModified.size();
             ++i) {
            pf::Object* node = DeformNodes[i].get();
            if (!node || m_nodeModified[i]) continue;
            m_nodeModified[i] =
                DeformNode(node->transform(), m_permaNodes[i], m_permaNodeAngles[i], cp.point, force);
        }
    }
}

// Returns false when the vertices were left alone, so callers can skip the costly write-back. True
// means the pass ran, even if no vertex was in reach.
bool CarDamage::deformVertices(std::vector<pf::Vec3>& verts, const std::vector<pf::Vec3>& permaVerts,
                               pf::Transform& t, const std::vector<pf::ContactPoint>& contacts,
                               pf::Vec3 force) {
    if (contacts.empty() || isWheel(contacts.front().thisCollider)) return false;
    // Each vertex is limited against the rest vertex of the same index, so the two lists must
    // match in length.
    if (verts.size() != permaVerts.size()) {
        pf::logOnce(pf::LogLevel::Warning, "CarDamage:rest:" + object().name(),
                    "CarDamage on '" + object().name() +
                        "': a mesh changed its vertex count since start; it is not dented");
        return false;
    }
    if (deformRadius <= 0) return false;
    const pf::Vec3 p = t.inverseTransformPoint(contacts.front().point);
    if (!finite(p)) return false;  // a flattened transform has no local frame to dent in
    pf::Random& rnd = world().random();
    for (size_t i = 0; i < verts.size(); ++i) {
        const float d = (verts[i] - p).length();
        if (d >= deformRadius) continue;
        // The push fades linearly with distance: at radius 0.5, a vertex 0.1 away gets 0.8 of the
        // force. The noise does not fade.
        verts[i] += force * ((deformRadius - d) / deformRadius) + rnd.onUnitSphere() * deformNoise;
        // Measured from rest, not from the present place, so repeated hits cannot add up to more
        // than maxDeform.
        verts[i] = limitTo(verts[i], permaVerts[i], maxDeform);
    }
    return true;
}

void CarDamage::DeformMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& permaVerts, pf::Transform& t,
                           const std::vector<pf::ContactPoint>& contacts, pf::Vec3 force) {
    std::vector<pf::Vec3> verts = mesh.vertices();
    if (deformVertices(verts, permaVerts, t, contacts, force)) writeBack(mesh, std::move(verts));
}

// The twist is bounded per impact around the part's present angles; its rest angles only matter for the
// spring-back.
bool CarDamage::DeformNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 /*permaAngles*/, pf::Vec3 point,
                           pf::Vec3 force) {
    // Both points are taken into the car's frame before measuring, so the radii are in the car's
    // units.
    const pf::Vec3 p = transform().inverseTransformPoint(point);
    const float d = (p - transform().inverseTransformPoint(node.position())).length();
    pf::Random& rnd = world().random();
    float k = 0;
    bool changed = false;
    if (d < deformRadius && deformRadius > 0) {
        k = (deformRadius - d) / deformRadius;
        const pf::Vec3 moved = node.localPosition() + force * k + rnd.onUnitSphere() * deformNoise;
        node.setLocalPosition(limitTo(moved, permaPos, maxDeform));
        changed = true;
    }
    if (d < deformNodeRadius) {
        const pf::Vec3 a = Functions::Angle180(node.localEulerAngles());
        // k comes from the position step, so the twist also fades with distance and is zero
        // outside deformRadius.
        const pf::Vec3 turned = a + rnd.onUnitSphere() * (k * maxNodeRotationStep);
        const pf::Vec3 lo = a - pf::Vec3{maxNodeRotation, maxNodeRotation, maxNodeRotation};
        const pf::Vec3 hi = a + pf::Vec3{maxNodeRotation, maxNodeRotation, maxNodeRotation};
        // Limits each axis on its own: from 10 degrees with maxNodeRotation 20, a turn to 35 stops
        // at 30. maxNodeRotation must not be negative, as std::clamp needs its low bound at or
        // below the high one.
        node.setLocalEulerAngles({std::clamp(turned.x, lo.x, hi.x), std::clamp(turned.y, lo.y, hi.y),
                                  std::clamp(turned.z, lo.z, hi.z)});
        changed = true;
    }
    return changed;
}

bool CarDamage::BounceMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& permaVerts, float step) {
    std::vector<pf::Vec3> verts = mesh.vertices();
    // Reports settled, as there is no matching rest shape to return to and a false would keep
    // update running for good.
    if (verts.size() != permaVerts.size()) return true;
    bool settled = true;
    for (size_t i = 0; i < verts.size(); ++i) {
        const pf::Vec3 off = permaVerts[i] - verts[i];
        // Judged on the offset before this frame's move. An offset of 0.1 with step 0.2 closes by
        // 0.02 and leaves 0.08.
        if (off.length() >= bounceBackSleepCap) settled = false;
        verts[i] += off * step;
    }
    writeBack(mesh, std::move(verts));
    return settled;
}

bool CarDamage::BounceNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 permaAngles, float step) {
    const pf::Vec3 pos = node.localPosition();
    const pf::Vec3 a = Functions::Angle180(node.localEulerAngles());
    const pf::Vec3 posOff = permaPos - pos;
    const pf::Vec3 angOff = permaAngles - a;
    node.setLocalPosition(pos + posOff * step);
    node.setLocalEulerAngles(a + angOff * step);
    // Angles get twice the tolerance of positions, both again judged before the move.
    return posOff.length() < bounceBackSleepCap && angOff.length() < bounceBackSleepCap * 2;
}

void CarDamage::RestoreNode(pf::Transform& node, pf::Vec3 permaPos, pf::Vec3 permaAngles) {
    node.setLocalPosition(permaPos);
    node.setLocalEulerAngles(permaAngles);
}

void CarDamage::RestoreColliders() {
    if (DeformColliders.empty()) return;
    auto* rb = getComponent<pf::Rigidbody>();
    const MassCentre centre = remember(rb);
    for (size_t i = 0; i < DeformColliders.size() && i < m_colliderData.size(); ++i) {
        pf::MeshCollider* mc = DeformColliders[i].get();
        // A collider whose vertex count no longer matches its rest copy keeps its present shape.
        if (!mc || m_colliderData[i].permaVerts.size() != mc->vertices.size()) continue;
        mc->setMesh(m_colliderData[i].permaVerts, mc->triangles);
    }
    restore(rb, centre);
}

void CarDamage::update() {
    if (!started_ || !optionOn() || m_sleep || !(autoBounce || m_doBounce) || bounceBackSpeed <= 0) return;
    const float s = world().time().deltaTime * bounceBackSpeed;
    // Assumes rest until a mesh or part reports otherwise, so one unsettled item is enough to keep
    // the spring-back going.
    m_sleep = true;
    for (size_t i = 0; i < DeformMeshes.size() && i < m_meshData.size(); ++i) {
        pf::MeshFilter* mf = DeformMeshes[i].get();
        if (!mf || !mf->sharedMesh()) continue;
        if (!BounceMesh(*mf->mesh(), m_meshData[i].permaVerts, s)) m_sleep = false;
    }
    for (size_t i = 0; i < DeformNodes.size() && i < m_permaNodes.size(); ++i) {
        pf::Object* node = DeformNodes[i].get();
        if (!node) continue;
        if (!BounceNode(node->transform(), m_permaNodes[i], m_permaNodeAngles[i], s)) m_sleep = false;
    }
    if (!m_sleep) return;
    // A request lasts for one recovery: without autoBounce, later dents stay until m_doBounce is
    // set again.
    m_doBounce = false;
    // Removes the small remainder the tolerance allowed. Meshes are not snapped and may keep
    // offsets below bounceBackSleepCap.
    for (size_t i = 0; i < DeformNodes.size() && i < m_permaNodes.size(); ++i)
        if (pf::Object* node = DeformNodes[i].get())
            RestoreNode(node->transform(), m_permaNodes[i], m_permaNodeAngles[i]);
    RestoreColliders();
}

}  // namespace city

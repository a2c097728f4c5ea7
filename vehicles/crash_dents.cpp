/*
 * Bends a car's body meshes at hard contacts, plays sparks there and eases the dents out again.
 * DamageInit stores the rest shapes and builds the spark pool, so it comes first. Collide passes a
 * hit through Counts to DamageStep, which works out one dent vector and has DeformMesh apply it to
 * each mesh. The sleep flag links this to the repair in Damage: a dent clears it, and the repair
 * sets it once the vertices are close to rest. Vertices are matched with their rest shape by
 * index, so a mesh whose vertex count has changed is left alone.
 */
#include "vehicles/crash_dents.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"

namespace city {
namespace {

// An object on this layer counts below the minimum speed too, but still needs a contact.
constexpr int kAlwaysCountsLayer = 12;

bool finite(pf::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void writeBack(pf::Mesh& mesh, std::vector<pf::Vec3> verts) {
    mesh.setVertices(std::move(verts));
    mesh.recalculateNormals();
    mesh.recalculateBounds();
}

}  // namespace

void CrashDents::DamageInit(pf::Object& car, const std::vector<pf::Transform*>& wheels) {
    if (!useDamage) return;
    if (deformableMeshFilters.empty())
        for (pf::MeshFilter* mf : car.getComponentsInChildren<pf::MeshFilter>(true)) {
            const bool wheel = std::find(wheels.begin(), wheels.end(), &mf->transform()) != wheels.end();
            if (!wheel) deformableMeshFilters.push_back(mf);
        }
    LoadOriginalMeshData();

    const pf::Template* sparks = contactSparkle.ptr.get();
    if (!sparks) return;
    pf::World& w = car.world();
    // The controller makes the holder when it starts; a car set up on its own gets one here.
    pf::Transform* existing = car.transform().find("All Contact Particles");
    pf::Object* holder =
        existing ? &existing->object() : w.createObject("All Contact Particles", &car.transform());
    allContactParticles = holder;
    contactSparkeList.clear();
    for (int i = 0; i < maximumContactSparkle; ++i) {
        pf::InstantiateArgs args;
        args.position = car.transform().position();
        args.parent = &holder->transform();
        pf::Object* o = pf::instantiate(w, *sparks, args);
        pf::ParticleSystem* ps = o ? o->getComponentInChildren<pf::ParticleSystem>(true) : nullptr;
        if (!ps) continue;
        ps->emissionEnabled = false;
        contactSparkeList.push_back(ps);
    }
}

void CrashDents::LoadOriginalMeshData() {
    originalMeshData.clear();
    for (auto& f : deformableMeshFilters) {
        pf::MeshFilter* mf = f.get();
        // A filter without a mesh gets an empty entry, so that both lists keep the same indices.
        // The shape a mesh has now becomes its rest shape, dents included.
        originalMeshData.push_back(
            {mf && mf->sharedMesh() ? mf->mesh()->vertices() : std::vector<pf::Vec3>{}});
    }
}

bool CrashDents::Counts(const pf::Collision& c) const {
    const pf::Transform* other = c.transform.get();
    const bool layer12 = other && other->object().layer() == kAlwaysCountsLayer;
    if (c.contacts.empty()) return false;  // nothing to dent or sound at
    return c.relativeVelocity.length() >= minimumCollisionForce || layer12;
}

bool CrashDents::Collide(pf::Object& car, const pf::Collision& c) {
    if (!Counts(c)) return false;
    if (useDamage) DamageStep(car, c, true);
    return true;
}

void CrashDents::DamageStep(pf::Object& car, const pf::Collision& c, bool dent) {
    if (c.contacts.empty()) return;
    const pf::ContactPoint& first = c.contacts.front();
    // Sparks come before the strength check, so a counted but weak hit still shows them.
    CollisionParticles(first.point);
    if (!dent) return;
    pf::Transform& t = car.transform();
    // The closer the contact normal is to the car's up axis, the less speed is left: a flat
    // landing gives 0, a level side hit keeps it all.
    const pf::Vec3 v = c.relativeVelocity * (1 - std::fabs(pf::dot(t.up(), first.normal)));
    const float along = std::fabs(pf::dot(first.normal, v.normalized()));
    // This is the speed along the normal: 10 m/s at 60 degrees to it gives 0.5 * 10 = 5, which
    // just reaches the default limit. Layer 12 is no exception here.
    if (along * v.length() < minimumCollisionForce) return;

    sleep = false;
    // At multiplier 1, a speed of 10 m/s gives a dent vector 10 / 50 = 0.2 long.
    localVector = t.inverseTransformDirection(v) * (damageMultiplier / 50);
    if (originalMeshData.size() != deformableMeshFilters.size()) LoadOriginalMeshData();
    for (size_t i = 0; i < deformableMeshFilters.size(); ++i) {
        pf::MeshFilter* mf = deformableMeshFilters[i].get();
        if (!mf || !mf->sharedMesh()) continue;
        const float scale = mf->transform().lossyScale().x;
        // A mesh scaled by 2 gets half the offset in its own units, so the dent looks the same
        // size. A scale near 0 gives factor 0 rather than a huge one.
        const float factor = std::fabs(scale) > 1e-6f ? along / scale : 0.f;
        DeformMesh(*mf->mesh(), originalMeshData[i].meshVerts, c, factor, mf->transform(),
                   car.world().random());
    }
}

void CrashDents::DeformMesh(pf::Mesh& mesh, const std::vector<pf::Vec3>& rest, const pf::Collision& c,
                            float impactFactor, pf::Transform& meshTransform, pf::Random& rnd) {
    std::vector<pf::Vec3> verts = mesh.vertices();
    if (verts.size() != rest.size() || damageRadius <= 0) return;
    for (const pf::ContactPoint& cp : c.contacts) {
        const pf::Vec3 p = meshTransform.inverseTransformPoint(cp.point);
        if (!finite(p)) continue;  // a flattened transform has no local frame to dent in
        for (size_t i = 0; i < verts.size(); ++i) {
            const float d = (verts[i] - p).length();
            if (d >= damageRadius) continue;
            // The dent fades linearly: 0.25 from the contact with radius 0.5 gives half of it.
            // Contacts add up, as a later one starts from the moved vertex.
            verts[i] += localVector * ((damageRadius - d) / damageRadius * impactFactor) +
                        rnd.onUnitSphere() * (randomizeVertices / 500);
            const pf::Vec3 off = verts[i] - rest[i];
            const float len = off.length();
            // Shortens the offset but keeps its direction: 0.8 with a limit of 0.5 is multiplied
            // by 0.625.
            if (maximumDamage > 0 && len > maximumDamage) verts[i] = rest[i] + off * (maximumDamage / len);
        }
    }
    writeBack(mesh, std::move(verts));
}

void CrashDents::CollisionParticles(pf::Vec3 point) {
    for (auto& ref : contactSparkeList) {
        pf::ParticleSystem* ps = ref.get();
        if (!ps) continue;
        if (ps->isPlaying()) break;
        ps->transform().setPosition(point);
        ps->emissionEnabled = true;
        ps->play();
    }
}

void CrashDents::Damage(float dt) {
    if (!useDamage || sleep || !repairNow) return;
    sleep = true;
    for (size_t i = 0; i < deformableMeshFilters.size() && i < originalMeshData.size(); ++i) {
        pf::MeshFilter* mf = deformableMeshFilters[i].get();
        if (!mf || !mf->sharedMesh()) continue;
        std::shared_ptr<pf::Mesh> mesh = mf->mesh();
        std::vector<pf::Vec3> verts = mesh->vertices();
        const std::vector<pf::Vec3>& rest = originalMeshData[i].meshVerts;
        if (verts.size() != rest.size()) continue;
        for (size_t k = 0; k < verts.size(); ++k) {
            // Closes a share of the remaining gap, 4 % at a dt of 0.02, so the repair slows down
            // near rest and needs the distance threshold to end.
            verts[k] += (rest[k] - verts[k]) * (2 * dt);
            if ((rest[k] - verts[k]).length() >= minimumVertDistanceForDamagedMesh) sleep = false;
        }
        writeBack(*mesh, std::move(verts));
    }
    // The request ends with the repair, so a later dent stays until repairNow is set again.
    if (sleep) repairNow = false;
}

}  // namespace city

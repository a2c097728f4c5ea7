/*
 * Callers add marks one at a time and get back an index, which they pass in again to continue
 * their streak. AddSkidMark works out the mark's edges, may spawn a smoke puff and sets a flag;
 * lateUpdate turns however many marks the frame brought into one rebuild of the mesh. Indices keep
 * counting up and are wrapped to slots only on access, so in a full ring a new mark replaces the
 * oldest. Separately, update asks the player's object for the vehicle at which puffs appear.
 */
#include "carcontroller/KelvoSkidmarks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/base/log.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"

namespace city {

namespace {

constexpr int kMaxPuffsPerStreak = 10;

bool finite(pf::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// w is left out of the test because it is 1 on each joined mark, even one without a side.
bool hasSide(const markSection& s) {
    return s.tangent.x != 0 || s.tangent.y != 0 || s.tangent.z != 0;
}

}  // namespace

void KelvoSkidmarks::reflect(pf::TypeBuilder<KelvoSkidmarks>& t) {
    t.PF_FIELD(maxMarks)
        .PF_FIELD(markWidth)
        .PF_FIELD(groundOffset)
        .PF_FIELD(numMarks)
        .PF_FIELD(updated)
        .PF_FIELD(WheelColPos)
        .PF_FIELD(Player)
        .PF_FIELD(Smoke)
        .PF_FIELD(a)
        .PF_OP(ReciveWheelsColliderTransform)
        .PF_OP(ShowParticles);
}

void KelvoSkidmarks::awake() {
    // At least one slot is needed, since a slot is found as a remainder of the ring size. Changing
    // maxMarks after wake has no effect: the other methods go by the size of the vector.
    if (maxMarks < 1) {
        pf::logWarning("KelvoSkidmarks on '" + object().name() + "': maxMarks " + std::to_string(maxMarks) +
                       " holds no mark; 1 is used");
        maxMarks = 1;
    }
    skidmarks.assign(static_cast<size_t>(maxMarks), markSection{});
    if (auto* filter = getComponent<pf::MeshFilter>()) {
        if (!filter->sharedMesh()) {
            auto mesh = std::make_shared<pf::Mesh>();
            mesh->setName("Skidmarks");
            filter->setMesh(mesh);
        }
        mesh_ = filter->mesh();
    }
    // A full ring: four corners and six indices per quad.
    const size_t quads = skidmarks.size();
    vertices_.reserve(quads * 4);
    normals_.reserve(quads * 4);
    tangents_.reserve(quads * 4);
    colors_.reserve(quads * 4);
    uv_.reserve(quads * 4);
    triangles_.reserve(quads * 6);
}

void KelvoSkidmarks::start() {
    if (transform().position() != pf::Vec3{}) transform().setPosition({});
}

// Asks every frame, so a change of vehicle is picked up. This object is passed along as the one to
// answer, and the answer lands in ReciveWheelsColliderTransform.
void KelvoSkidmarks::update() {
    pf::Object* player = Player.get();
    if (!player) return;
    static const pf::Op kAsk("SendWheelsColliderTransform");
    // The player's character must answer; one that cannot is told once, not every frame.
    if (!player->sendMessage(kAsk, pf::Ref<pf::Object>(&object())) && player->activeInHierarchy() &&
        !noReceiverLogged_) {
        noReceiverLogged_ = true;
        pf::logError("KelvoSkidmarks on '" + object().name() + "': its Player '" + player->name() +
                     "' has no SendWheelsColliderTransform; smoke puffs stay where they are");
    }
}

void KelvoSkidmarks::ReciveWheelsColliderTransform(pf::Ref<pf::Transform> vehicle) {
    WheelColPos = vehicle;
}

int KelvoSkidmarks::AddSkidMark(pf::Vec3 pos, pf::Vec3 normal, float intensity, int lastIndex) {
    if (skidmarks.empty()) return -1;
    if (intensity > 1) intensity = 1;
    // The negated comparison also turns away NaN, which fails every ordering test. A caller that
    // passes the returned -1 back as lastIndex starts a new streak.
    if (!(intensity >= 0) || !finite(pos) || !finite(normal)) return -1;
    const int ring = static_cast<int>(skidmarks.size());
    // With 1024 slots, index 1030 lands in slot 6. Adding the ring size covers negative indices,
    // whose remainder is negative in C++.
    auto slot = [ring](int index) { return static_cast<size_t>(((index % ring) + ring) % ring); };

    markSection& cur = skidmarks[slot(numMarks)];
    cur.pos = pos + normal * groundOffset;
    cur.normal = normal;
    cur.intensity = intensity;
    cur.lastIndex = lastIndex;
    if (lastIndex != -1) {
        markSection& prev = skidmarks[slot(lastIndex)];
        // The count restarts before the streak's first puff, so that a streak never shows more than ten.
        if (prev.lastIndex == -1) a = 0;
        if (a < kMaxPuffsPerStreak)
            if (const pf::Transform* at = WheelColPos.get()) {
                ShowParticles(at->position() + pf::Vec3{0, -0.4f, 0});
                ++a;
            }
        // Moving along +z over flat ground gives a side of -x, so a width of 0.275 puts posl at
        // -0.1375 and posr at +0.1375 in x. Swapping the operands would swap the edges and reverse
        // the winding of the quads.
        const pf::Vec3 side = pf::cross(cur.pos - prev.pos, normal).normalized();
        cur.posl = cur.pos + side * markWidth * 0.5f;
        cur.posr = cur.pos - side * markWidth * 0.5f;
        cur.tangent = pf::Vec4(side, 1);
        // A streak's first mark was laid without a direction, so it takes over the second one's
        // edges. Until then its edges and tangent may be left from the slot's former mark; rebuild
        // does not draw from them, because it skips marks whose lastIndex is -1.
        if (prev.lastIndex == -1) {
            prev.tangent = cur.tangent;
            prev.posl = cur.posl;
            prev.posr = cur.posr;
        }
    }
    updated = true;
    // The running index is returned, not the slot, so that rebuild can tell from its size whether
    // the mark it names is still in the ring.
    return numMarks++;
}

void KelvoSkidmarks::ShowParticles(pf::Vec3 position) {
    const pf::Template* smoke = Smoke.ptr.get();
    if (!smoke) return;
    pf::InstantiateArgs args;
    args.position = position;
    pf::Object* puff = pf::instantiate(world(), *smoke, args);
    if (!puff) return;
    auto* ps = puff->getComponentInChildren<pf::ParticleSystem>(true);
    if (!ps) {
        // Without a particle system there is no lifetime to time the removal by, so the object
        // goes at once instead of staying in the scene.
        world().destroy(puff);
        return;
    }
    ps->play();
    world().destroy(puff, ps->startLifetime);
}

void KelvoSkidmarks::lateUpdate() {
    if (!updated) return;
    updated = false;
    rebuild();
}

void KelvoSkidmarks::rebuild() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    colors_.clear();
    uv_.clear();
    triangles_.clear();
    const int ring = static_cast<int>(skidmarks.size());
    // Until the ring wraps, only the first numMarks slots hold marks: 5 marks give 5 passes, 1500
    // marks in 1024 slots give 1024.
    const int live = std::min(numMarks, ring);
    for (int i = 0; i < live; ++i) {
        const markSection& cur = skidmarks[static_cast<size_t>(i)];
        // A previous mark older than the ring has been written over by a newer one.
        if (cur.lastIndex == -1 || cur.lastIndex <= numMarks - ring || !hasSide(cur)) continue;
        const markSection& prev = skidmarks[static_cast<size_t>(((cur.lastIndex % ring) + ring) % ring)];
        const auto base = static_cast<uint32_t>(vertices_.size());
        vertices_.insert(vertices_.end(), {prev.posl, prev.posr, cur.posl, cur.posr});
        normals_.insert(normals_.end(), {prev.normal, prev.normal, cur.normal, cur.normal});
        tangents_.insert(tangents_.end(), {prev.tangent, prev.tangent, cur.tangent, cur.tangent});
        // Black with the intensity as alpha, so the strip fades evenly from one mark's darkness to
        // the next.
        const pf::Color from(0, 0, 0, prev.intensity), to(0, 0, 0, cur.intensity);
        colors_.insert(colors_.end(), {from, from, to, to});
        uv_.insert(uv_.end(), {pf::Vec2{0, 0}, pf::Vec2{1, 0}, pf::Vec2{0, 1}, pf::Vec2{1, 1}});
        // Both triangles wind the same way and share the edge between corners 1 and 2; the second
        // quad, with base 4, gives 4, 6, 5 and 6, 7, 5.
        triangles_.insert(triangles_.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
    }
    // Checked only after the arrays are filled, so quadCount is right even with no mesh to draw
    // on.
    pf::Mesh* mesh = mesh_.get();
    if (!mesh) {
        if (!noMeshLogged_) {
            noMeshLogged_ = true;
            pf::logWarning("KelvoSkidmarks on '" + object().name() +
                           "': no mesh filter; marks are not drawn");
        }
        return;
    }
    // Emptied first, so that triangles of the last build never refer to vertices the new one
    // lacks; the new triangles go in after their vertices.
    mesh->clear();
    mesh->setVertices(vertices_);
    mesh->setNormals(normals_);
    mesh->setTangents(tangents_);
    mesh->setColors(colors_);
    mesh->setUV(uv_);
    mesh->setTriangles(triangles_);
}

}  // namespace city

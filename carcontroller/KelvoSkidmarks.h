// The one skid-mark mesh of the scene, shared by every car: a ring of mark sections, each joined to the
// previous one of its streak by a quad, rebuilt after the frame's updates whenever a mark was added. The
// mesh is in world coordinates, so the object sits at the origin.
#pragma once

#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {
class Mesh;
}

namespace city {

struct markSection {
    pf::Vec3 pos;         // world, lifted off the ground by `groundOffset`
    pf::Vec3 normal;      // of the ground
    pf::Vec4 tangent;     // the mark's side, w = 1; zero side: the mark has no width and draws nothing
    pf::Vec3 posl;        // world, left edge
    pf::Vec3 posr;        // world, right edge
    float intensity = 0;  // 0..1, the mark's darkness
    int lastIndex = 0;    // the previous mark of the streak, -1 at a streak's start
};

class KelvoSkidmarks : public pf::Component {
    PF_COMPONENT(KelvoSkidmarks)
  public:
    int maxMarks = 1024;
    float markWidth = 0.275f;    // m
    float groundOffset = 0.02f;  // m above the ground
    int numMarks = 0;            // marks laid so far; the ring slot is numMarks mod maxMarks
    std::vector<markSection> skidmarks;
    bool updated = false;                // the mesh must be rebuilt
    pf::Ref<pf::Transform> WheelColPos;  // where smoke puffs appear: the player's current vehicle
    pf::Ref<pf::Object> Player;          // the player's character
    pf::TemplateRef Smoke;               // one puff; none: no puffs
    int a = 0;                           // puffs shown in the current streak

    static void reflect(pf::TypeBuilder<KelvoSkidmarks>& t);
    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;

    // The new mark's index, or -1 when nothing was laid (negative or non-finite intensity, bad position).
    int AddSkidMark(pf::Vec3 pos, pf::Vec3 normal, float intensity, int lastIndex);
    void ReciveWheelsColliderTransform(pf::Ref<pf::Transform> vehicle);
    void ShowParticles(pf::Vec3 position);

    // Quads in the mesh after the last rebuild.
    int quadCount() const { return static_cast<int>(triangles_.size() / 6); }

  private:
    void rebuild();
    std::shared_ptr<pf::Mesh> mesh_;
    bool noMeshLogged_ = false;
    bool noReceiverLogged_ = false;
    // Kept between rebuilds so that a warm ring builds without growing them.
    std::vector<pf::Vec3> vertices_, normals_;
    std::vector<pf::Vec4> tangents_;
    std::vector<pf::Color> colors_;
    std::vector<pf::Vec2> uv_;
    std::vector<uint32_t> triangles_;
};

}  // namespace city

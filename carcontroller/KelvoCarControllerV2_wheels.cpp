// The wheels' visible side and their contact with the ground: meshes, camber, ground kind and smoke.
#include <cmath>
#include <string>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/TerrainSurface.h"
#include "platform/audio/audio_source.h"
#include "platform/math/quat.h"
#include "platform/math/scalar.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/world.h"
#include "platform/scene/scene_io.h"

namespace city {

namespace {

// A null transform counts as not part of the car; the car's root and everything below it do.
bool partOf(const pf::Transform* t, const pf::Transform& car) {
    return t && (t == &car || t->isChildOf(car));
}

// Slip above which a wheel smokes.
constexpr float kSmokeSidewaysSlip = 0.25f;
constexpr float kSmokeForwardSlip = 0.5f;

}  // namespace

// An empty result means terrain on which no surface dominates, and tells the caller to keep the
// kind it had. A hit without a collider counts as asphalt.
std::optional<GroundMaterial> groundKindOfHit(const pf::RaycastHit& hit, pf::Vec3 probe, bool useSplatMap,
                                              const pf::PhysicMaterial* grass,
                                              const pf::PhysicMaterial* sand) {
    const pf::Collider* collider = hit.collider.get();
    if (!collider) return GroundMaterial::Asphalt;
    if (useSplatMap)
        if (const auto* terrain = collider->object().getComponent<pf::TerrainCollider>()) {
            // The mix is sampled at the probe point, not where the ray landed;
            // GroundPhysicsMaterial passes the car's position. On terrain this result is final,
            // and the physics material is not consulted.
            const std::vector<float> mix = TerrainSurface::GetTextureMix(*terrain, probe);
            // A surface must hold more than half of the mix. Weights of 0.4, 0.3 and 0.3 satisfy
            // none of the tests and give an empty result.
            if (TerrainSurface::weight(mix, 0) > 0.5f) return GroundMaterial::Asphalt;
            if (TerrainSurface::weight(mix, 1) > 0.5f) return GroundMaterial::Sand;
            if (TerrainSurface::weight(mix, 2) > 0.5f) return GroundMaterial::Grass;
            return std::nullopt;
        }
    // The collider reports its material as the shared name plus " (Instance)": comparing the shared names
    // says the same without building strings for every wheel every frame.
    static const std::string kNoMaterial = "Default";
    const pf::PhysicMaterial* own = collider->material.ptr.get();
    // A collider without a material uses the fallback name, which normally matches neither
    // material and so ends as asphalt.
    const std::string& name = own ? own->name() : kNoMaterial;
    if (grass && name == grass->name()) return GroundMaterial::Grass;
    if (sand && name == sand->name()) return GroundMaterial::Sand;
    return GroundMaterial::Asphalt;
}

// Finds ground under the car without mistaking its own colliders for it. One raycast is usually
// enough; if it strikes the car, the first hit outside the car in the full list is used. Empty
// means nothing but the car, or nothing at all, was found.
std::optional<pf::RaycastHit> groundHitBelow(pf::PhysicsWorld& physics, pf::Vec3 from, pf::Vec3 direction,
                                             const pf::Transform& car) {
    std::optional<pf::RaycastHit> hit = physics.raycast(from, direction);
    if (!hit || !partOf(hit->transform.get(), car)) return hit;
    // Rare: only then is every hit along the ray worth listing.
    for (pf::RaycastHit& h : physics.raycastAll(from, direction))
        if (!partOf(h.transform.get(), car)) return h;
    return std::nullopt;
}

void KelvoCarControllerV2::WheelAlign() {
    pf::PhysicsWorld* physics = pf::PhysicsWorld::of(world());
    pf::Transform& car = transform();
    const float dt = world().time().deltaTime;
    const float scaleY = car.localScale().y;

    // Places one wheel mesh and keeps its spin in the caller's variable, so each wheel needs its
    // own. Without a collider or mesh it does nothing, and the spin stays unchanged.
    auto align = [&](pf::WheelCollider* wheel, pf::Object* mesh, float& spin, bool front) {
        if (!wheel || !mesh) return;
        const pf::Transform& t = wheel->transform();
        const pf::Vec3 c = t.transformPoint(wheel->center);
        const pf::Vec3 up = t.up();
        const float radius = wheel->radius * scaleY;
        const float travel = wheel->suspensionDistance * scaleY;
        std::optional<pf::Vec3> ground;
        // The ray covers the full suspension travel plus the radius. With radius 0.35 and travel
        // 0.2 it is 0.55 long.
        if (physics)
            if (auto hit = physics->raycast(c, -up, travel + radius, pf::kDefaultQueryMask,
                                            pf::QueryTriggers::Ignore)) {
                const pf::Collider* col = hit->collider.get();
                // A hit on the car itself is discarded, and the wheel is then treated as hanging
                // free.
                if (col && !col->isTrigger && !partOf(hit->transform.get(), car)) ground = hit->point;
            }
        // On the ground the mesh centre sits one radius above the contact; in the air it hangs at
        // full travel. With the sizes above, ground 0.45 below the centre puts the mesh 0.1 below
        // it, and no ground puts it 0.2 below.
        mesh->transform().setPosition(ground ? *ground + up * radius : c - up * travel);
        // One rpm is 6 degrees per second, so 60 rpm for 0.02 s adds 7.2 degrees. Wrapping at 360
        // keeps the number small, so it does not lose precision on long drives.
        spin = std::fmod(spin + wheel->rpm() * 6 * dt, 360.f);
        const float steer = front ? wheel->steerAngle : 0.f;
        mesh->transform().setRotation(t.rotation() * pf::Quat::euler(spin, steer, t.rotation().z));
    };

    align(FrontLeftWheelCollider.get(), FrontLeftWheelTransform.get(), _rotationValueFL, true);
    align(FrontRightWheelCollider.get(), FrontRightWheelTransform.get(), _rotationValueFR, true);
    align(RearLeftWheelCollider.get(), RearLeftWheelTransform.get(), _rotationValueRL, false);
    align(RearRightWheelCollider.get(), RearRightWheelTransform.get(), _rotationValueRR, false);
    // Extra wheels are paired by index, and entries without a partner in the other list are
    // ignored.
    const size_t extras = std::min(ExtraRearWheelsCollider.size(), ExtraRearWheelsTransform.size());
    // Must come before the loop, which hands out references into this vector. Growing it keeps the
    // spin of wheels already there.
    if (rotationValueExtra.size() < extras) rotationValueExtra.resize(extras, 0.f);
    for (size_t i = 0; i < extras; ++i)
        align(ExtraRearWheelsCollider[i].get(), ExtraRearWheelsTransform[i].get(), rotationValueExtra[i],
              false);

    if (pf::Object* wheel = SteeringWheel.get()) {
        const float steer = FrontLeftWheelCollider ? FrontLeftWheelCollider->steerAngle : 0.f;
        // The wheel in the cabin turns six times as far as the road wheel: 10 degrees of steer
        // give -60, on top of a fixed tilt of 20.
        wheel->transform().setRotation(car.rotation() * pf::Quat::euler(20, 0, -6 * steer));
    }
}

void KelvoCarControllerV2::WheelCamber(pf::WheelCollider* wheel) {
    if (!wheel) return;
    pf::WheelHit hit;
    // A wheel off the ground carries no load and gets the same camber as zero force.
    const float force = wheel->getGroundHit(hit) ? hit.force : 0.f;
    // Load sets the lean: 0 gives -2 degrees, 3750 gives 0 and 7500 gives 2.
    const float camber = pf::lerp(-2, 2, force / 7500);  // degrees
    pf::Transform& t = wheel->transform();
    const pf::Vec3 e = t.localEulerAngles();
    // The sign is mirrored for wheels at negative local x, so both sides lean symmetrically.
    const bool left = t.localPosition().x < 0;
    t.setLocalRotation(pf::Quat::euler(e.x, e.y, left ? -camber : camber));
}

void KelvoCarControllerV2::GroundPhysicsMaterial() {
    // Without a skid source the method stops here, and _groundMaterial is not updated either.
    if (!skidSound) return;
    const pf::WheelCollider* wheel = FrontRightWheelCollider.get();
    pf::PhysicsWorld* physics = pf::PhysicsWorld::of(world());
    if (!wheel || !physics) return;
    const pf::Transform& t = wheel->transform();
    // The ground under the front right wheel stands for the whole car.
    const std::optional<pf::RaycastHit> hit = groundHitBelow(*physics, t.position(), -t.up(), transform());
    // Finding nothing below, as when the car is high in the air, counts as asphalt.
    std::optional<GroundMaterial> kind = GroundMaterial::Asphalt;
    if (hit)
        kind = groundKindOfHit(*hit, transform().position(), UseTerrainSplatMapForGroundPhysic,
                               grassPhysicsMaterial.ptr.get(), sandPhysicsMaterial.ptr.get());
    // On blended terrain the kind is empty and the previous one stays, so the skid clip does not
    // keep changing along a border.
    if (kind) _groundMaterial = *kind;
    switch (_groundMaterial) {
        case GroundMaterial::Asphalt:
            SetSkidVolume(asphaltSkidClip, _groundMaterial);
            break;
        case GroundMaterial::Grass:
            SetSkidVolume(grassSkidClip, _groundMaterial);
            break;
        case GroundMaterial::Sand:
            SetSkidVolume(sandSkidClip, _groundMaterial);
            break;
    }
}

// Builds one smoke list per surface, each with one entry per wheel in the order of
// allWheelColliders, which must be filled before this runs.
void KelvoCarControllerV2::SmokeInit() {
    _wheelSlipAsphalt.clear();
    _wheelSlipSand.clear();
    auto spread = [&](const pf::TemplateRef& smoke, std::vector<pf::Ref<pf::ParticleSystem>>& out) {
        for (const pf::Ref<pf::WheelCollider>& ref : allWheelColliders) {
            pf::WheelCollider* wheel = ref.get();
            pf::ParticleSystem* ps = nullptr;
            if (wheel) {
                pf::InstantiateArgs args;
                args.parent = &wheel->transform();
                if (pf::Object* o = pf::instantiate(world(), *smoke.ptr, args)) {
                    o->transform().setLocalPosition({});
                    ps = o->getComponentInChildren<pf::ParticleSystem>(true);
                }
            }
            // Smoke starts switched off; SmokeWeedEveryday turns it on when a wheel slips.
            if (ps) ps->emissionEnabled = false;
            // An entry is added even when the wheel or its smoke is missing, because
            // SmokeWeedEveryday looks entries up by wheel index and a gap would shift the rest.
            out.emplace_back(ps);
        }
    };
    // Without the asphalt template both lists stay empty, even if a sand template is set.
    if (!wheelSlipAsphalt.ptr) return;
    spread(wheelSlipAsphalt, _wheelSlipAsphalt);
    if (wheelSlipSand.ptr) spread(wheelSlipSand, _wheelSlipSand);
}

void KelvoCarControllerV2::SmokeWeedEveryday(GroundMaterial ground) {
    for (size_t i = 0; i < allWheelColliders.size(); ++i) {
        pf::WheelHit hit;
        const pf::WheelCollider* wheel = allWheelColliders[i].get();
        // Resetting the hit gives an airborne or missing wheel zero slip, which ends its smoke.
        if (!wheel || !wheel->getGroundHit(hit)) hit = {};
        const bool slipping =
            std::abs(hit.sidewaysSlip) > kSmokeSidewaysSlip || std::abs(hit.forwardSlip) > kSmokeForwardSlip;
        auto smoke = [&](const std::vector<pf::Ref<pf::ParticleSystem>>& list, GroundMaterial kind) {
            pf::ParticleSystem* ps = i < list.size() ? list[i].get() : nullptr;
            if (!ps) return;
            // Each list smokes only on its own ground, so driving from asphalt onto sand stops one
            // and can start the other. On grass both are off.
            if (ground == kind && slipping) {
                // The speed limit applies only to starting: smoke already on continues below it
                // while the wheel still slips.
                if (!ps->emissionEnabled && speed > 1) {
                    ps->emissionEnabled = true;
                    if (!ps->isPlaying()) ps->play();
                }
            } else if (ps->emissionEnabled) {
                ps->emissionEnabled = false;
            }
        };
        smoke(_wheelSlipAsphalt, GroundMaterial::Asphalt);
        smoke(_wheelSlipSand, GroundMaterial::Sand);
    }
}

}  // namespace city

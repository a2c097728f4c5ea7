// Sections: friction curve; registration and the radius field; life cycle and the mesh hook; reads;
// sprung mass; the step (suspension cast, suspension force, spin solve, tyre forces).
#include "platform/physics/wheel_collider.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/math/scalar.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {

// ---- friction curve ----

float WheelFrictionCurve::evaluate(float slip) const {
    float s = std::fabs(slip);
    if (!(s > 0)) return 0;
    if (extremumSlip > 0 && s < extremumSlip) {
        // Cubic from the origin, flat at the peak.
        float t = s / extremumSlip;
        return extremumValue * (1.5f * t - 0.5f * t * t * t);
    }
    float from = std::max(extremumSlip, 0.f);
    if (asymptoteSlip > from && s < asymptoteSlip) {
        float u = (s - from) / (asymptoteSlip - from);
        return extremumValue + (asymptoteValue - extremumValue) * u * u * (3 - 2 * u);
    }
    return asymptoteValue;
}

float WheelFrictionCurve::slope(float slip) const {
    float s = std::fabs(slip);
    if (extremumSlip > 0 && s < extremumSlip) {
        float t = s / extremumSlip;
        return extremumValue * 1.5f * (1 - t * t) / extremumSlip;
    }
    float from = std::max(extremumSlip, 0.f);
    if (asymptoteSlip > from && s < asymptoteSlip) {
        float span = asymptoteSlip - from;
        float u = (s - from) / span;
        return (asymptoteValue - extremumValue) * 6 * u * (1 - u) / span;
    }
    return 0;
}

void WheelFrictionCurve::reflect(RecordBuilder<WheelFrictionCurve>& r) {
    r.PF_FIELD(extremumSlip)
        .PF_FIELD(extremumValue)
        .PF_FIELD(asymptoteSlip)
        .PF_FIELD(asymptoteValue)
        .PF_FIELD(stiffness);
}

void SuspensionSpring::reflect(RecordBuilder<SuspensionSpring>& r) {
    r.PF_FIELD(spring).PF_FIELD(damper).PF_FIELD(targetPosition);
}

// ---- registration and the radius field ----

// "radius" reads and writes the float; reading it also records that the radius came from data.
template <>
struct Codec<WheelCollider::RadiusField> {
    static Json write(const WheelCollider::RadiusField& f, WriteCtx& c) {
        return Codec<float>::write(f.owner->radius, c);
    }
    static bool read(const Json& j, WheelCollider::RadiusField& f, ReadCtx& c) {
        if (!Codec<float>::read(j, f.owner->radius, c)) return false;
        f.owner->radiusFromData_ = true;
        return true;
    }
};

void WheelCollider::reflect(TypeBuilder<WheelCollider>& t) {
    t.PF_FIELD(mass)
        .field("radius", &WheelCollider::radiusField_)
        .PF_FIELD(wheelDampingRate)
        .PF_FIELD(suspensionDistance)
        .PF_FIELD(forceAppPointDistance)
        .PF_FIELD(center)
        .PF_FIELD(suspensionSpring)
        .PF_FIELD(forwardFriction)
        .PF_FIELD(sidewaysFriction)
        .PF_FIELD(motorTorque)
        .PF_FIELD(brakeTorque)
        .PF_FIELD(steerAngle);
}

// ---- life cycle and the mesh hook ----

namespace {
WheelCollider::MeshBoundsProvider& meshBounds() {
    static WheelCollider::MeshBoundsProvider p;
    return p;
}
}  // namespace

void WheelCollider::setMeshBoundsProvider(MeshBoundsProvider provider) {
    meshBounds() = std::move(provider);
}

bool WheelCollider::fitRadiusToMesh() {
    if (!meshBounds()) return false;
    float r = 0;
    if (auto b = meshBounds()(object())) {
        r = std::max(b->extents.y, b->extents.z);
    } else if (transform().childCount() > 0) {
        Transform& child = *transform().child(0);
        if (auto cb = meshBounds()(child.object())) {
            // The child's box as seen from the wheel: its extents scaled, then turned by the child's
            // rotation.
            Vec3 e = scale(cb->extents, child.localScale());
            Quat q = child.localRotation();
            Vec3 ax = q * Vec3::right(), ay = q * Vec3::up(), az = q * Vec3::forward();
            auto along = [&](int i) {
                return std::fabs(ax[i]) * std::fabs(e.x) + std::fabs(ay[i]) * std::fabs(e.y) +
                       std::fabs(az[i]) * std::fabs(e.z);
            };
            r = std::max(along(1), along(2));
        }
    }
    if (!(r > 0) || !std::isfinite(r)) return false;
    radius = r;
    return true;
}

void WheelCollider::awake() {
    if (!radiusFromData_) fitRadiusToMesh();
}

void WheelCollider::onEnable() {
    PhysicsWorld::install(world()).addWheel(*this);
}

void WheelCollider::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->removeWheel(*this);
    clearContact();
}

void WheelCollider::clearContact() {
    grounded_ = false;
    hit_ = {};
    extension_ = suspensionDistance * std::fabs(transform().lossyScale().y);
}

// ---- reads ----

float WheelCollider::rpm() const {
    return omega_ * 60.f / (2 * kPi);
}

bool WheelCollider::getGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    return object().getComponentInParent<Rigidbody>();
}

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    Rigidbody* rb = attachedRigidbody();
    Quat frame = rb ? rb->transform().rotation() : t.rotation();
    Vec3 up = frame * Vec3::up();
    Vec3 fwd = projectOnPlane(t.forward(), up).normalized();
    if (fwd.sqrLength() == 0) fwd = frame * Vec3::forward();
    position = t.transformPoint(center) - up * extension_;
    rotation = Quat::lookRotation(fwd, up) * Quat::euler(spinDegrees_, steerAngle, 0);
}

// ---- sprung mass ----

// The body's mass spread over its wheels so that the shares balance about the centre of mass in the body's
// ground plane: the least-squares spread (shares linear in the wheel positions), which is the lever rule for
// two axles. Negative shares (a centre of mass outside the wheels) are dropped and the rest rescaled.
float WheelCollider::sprungMassFor(PhysicsWorld& w, const Rigidbody& rb) {
    SprungKey& k = sprungKey_;
    const uint64_t bodyStamp = rb.transform().changeStamp();
    Vec3 com = rb.transform().inverseTransformPoint(rb.worldCenterOfMass());
    // The centre read back through the moving body's pose wobbles by rounding every step: a tenth of a
    // millimetre from the one solved for does not change the load split.
    constexpr float kComSlack = 1e-4f;  // m
    bool stale = k.wheelsVersion != w.wheelsVersion() || k.mass != rb.mass ||
                 !((k.com - com).sqrLength() <= kComSlack * kComSlack);
    for (size_t i = 0; !stale && i < k.wheels.size(); ++i) {
        const WheelCollider* wh = k.wheels[i].get();
        stale =
            !wh || wh->transform().changeStamp() - bodyStamp != k.stamps[i] || !(wh->center == k.centers[i]);
    }
    if (!stale) return sprungMass_;
    if (k.wheelsVersion != w.wheelsVersion() || k.wheels.empty()) {
        k.wheels.clear();
        for (WheelCollider* wh : rb.object().getComponentsInChildren<WheelCollider>())
            if (wh->attachedRigidbody() == &rb) k.wheels.emplace_back(wh);
    }
    k.stamps.clear();
    k.centers.clear();
    for (auto& ref : k.wheels) {
        const WheelCollider* wh = ref.get();
        k.stamps.push_back(wh ? wh->transform().changeStamp() - bodyStamp : 0);
        k.centers.push_back(wh ? wh->center : Vec3{});
    }
    k.wheelsVersion = w.wheelsVersion();
    k.mass = rb.mass;
    k.com = com;
    return computeSprungMass(rb);
}

float WheelCollider::computeSprungMass(const Rigidbody& rb) const {
    std::vector<const WheelCollider*> wheels;
    for (const WheelCollider* w : rb.object().getComponentsInChildren<WheelCollider>())
        if (w->isActiveAndEnabled() && w->attachedRigidbody() == &rb) wheels.push_back(w);
    if (std::find(wheels.begin(), wheels.end(), this) == wheels.end()) wheels.push_back(this);
    Vec3 com = rb.worldCenterOfMass();
    Vec3 right = rb.transform().right(), fwd = rb.transform().forward();
    std::vector<double> a, b;
    double s[3][3] = {};
    for (const WheelCollider* w : wheels) {
        Vec3 d = w->transform().transformPoint(w->center) - com;
        double row[3] = {1, dot(d, right), dot(d, fwd)};
        a.push_back(row[1]);
        b.push_back(row[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s[i][j] += row[i] * row[j];
    }
    // A small ridge keeps wheels in a line (or a single wheel) solvable.
    double ridge = 1e-6 * (s[1][1] + s[2][2] + 1);
    s[1][1] += ridge;
    s[2][2] += ridge;
    double rhs[3] = {rb.mass, 0, 0};
    for (int c = 0; c < 3; ++c) {
        int p = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(s[r][c]) > std::fabs(s[p][c])) p = r;
        std::swap(s[c], s[p]);
        std::swap(rhs[c], rhs[p]);
        for (int r = c + 1; r < 3; ++r) {
            double f = s[r][c] / s[c][c];
            for (int k = c; k < 3; ++k) s[r][k] -= f * s[c][k];
            rhs[r] -= f * rhs[c];
        }
    }
    double lam[3];
    for (int c = 2; c >= 0; --c) {
        double v = rhs[c];
        for (int k = c + 1; k < 3; ++k) v -= s[c][k] * lam[k];
        lam[c] = v / s[c][c];
    }
    double total = 0, mine = 0;
    for (size_t i = 0; i < wheels.size(); ++i) {
        double m = std::max(0.0, lam[0] + lam[1] * a[i] + lam[2] * b[i]);
        total += m;
        if (wheels[i] == this) mine = m;
    }
    if (!(total > 0)) return rb.mass / static_cast<float>(wheels.size());
    return static_cast<float>(mine * rb.mass / total);
}

// ---- the step ----

namespace {

// Layers the body collides with: the wheel drives on what the body would touch.
uint32_t groundMask(PhysicsWorld& w, int layer) {
    uint32_t mask = 0;
    for (int l = 0; l < 32; ++l)
        if (!w.layerCollisionIgnored(layer, l)) mask |= 1u << l;
    return mask;
}

// The nearest non-trigger hit that is not part of the car itself.
std::optional<RaycastHit> castSuspension(PhysicsWorld& w, const Rigidbody& rb, Vec3 from, Vec3 dir,
                                         float length) {
    uint32_t mask = groundMask(w, rb.object().layer());
    auto hit = w.raycast(from, dir, length, mask, QueryTriggers::Ignore);
    if (!hit || hit->rigidbody.get() != &rb) return hit;
    for (RaycastHit& h : w.raycastAll(from, dir, length, mask, QueryTriggers::Ignore))
        if (h.rigidbody.get() != &rb) return h;
    return std::nullopt;
}

struct SpinInput {
    float inertia;   // kg*m^2
    float radius;    // m
    float motor;     // N*m
    float brake;     // N*m, >= 0
    float damping;   // N*m*s/rad
    float load;      // N
    float groundV;   // m/s along the wheel's forward
    float slipBase;  // m/s, max(|groundV|, 1)
    const WheelFrictionCurve* curve;
};

constexpr int kSpinSubsteps = 8;

// Integrates the spin over one step and returns the mean forward tyre force (N). The tyre couples the spin
// to the ground so stiffly that an explicit step would blow up. Each substep takes the tyre force as its
// secant through zero slip, F = (F(s) / s) * s, at the new spin: the step then lands between the coasting
// spin and the rolling spin and never throws the slip past zero, whatever the grip. At a steady spin the
// secant gives the curve's own force. The brake is Coulomb friction: it can hold the wheel at rest and never
// turns it past zero.
float solveSpin(float& omega, float dt, const SpinInput& in) {
    float h = dt / kSpinSubsteps;
    float grip = in.curve->stiffness * in.load;
    auto slipOf = [&](float w) { return (w * in.radius - in.groundV) / in.slipBase; };
    auto force = [&](float s) { return (s < 0 ? -grip : grip) * in.curve->evaluate(s); };
    float sum = 0;
    for (int k = 0; k < kSpinSubsteps; ++k) {
        float s = slipOf(omega);
        float secant = std::fabs(s) > 1e-6f ? force(s) / s : grip * in.curve->slope(0);
        float c = secant / in.slipBase;  // N per m/s of slip speed
        float num = in.inertia / h * omega + in.motor + in.radius * c * in.groundV;
        float den = in.inertia / h + in.damping + in.radius * in.radius * c;
        float up = (num - in.brake) / den, down = (num + in.brake) / den;
        omega = up > 0 ? up : (down < 0 ? down : 0.f);
        // The body gets what the wheel felt, but never more than the curve gives at the new slip (a wheel
        // spinning up past the peak feels the secant above the curve).
        float s1 = slipOf(omega);
        float felt = secant * s1, curve = force(s1);
        sum += std::fabs(felt) < std::fabs(curve) ? felt : curve;
    }
    return sum / kSpinSubsteps;
}

bool finite(float v) {
    return std::isfinite(v);
}

bool validCurve(const WheelFrictionCurve& c) {
    return finite(c.extremumSlip) && finite(c.extremumValue) && finite(c.asymptoteSlip) &&
           finite(c.asymptoteValue) && finite(c.stiffness) && c.stiffness >= 0;
}

// The first field the step cannot work with, or null.
const char* invalidField(const WheelCollider& w) {
    if (!finite(w.mass) || w.mass <= 0) return "mass";
    if (!finite(w.radius) || w.radius <= 0) return "radius";
    if (!finite(w.suspensionDistance) || w.suspensionDistance < 0) return "suspensionDistance";
    if (!finite(w.wheelDampingRate) || w.wheelDampingRate < 0) return "wheelDampingRate";
    if (!finite(w.forceAppPointDistance)) return "forceAppPointDistance";
    const SuspensionSpring& s = w.suspensionSpring;
    if (!finite(s.spring) || s.spring < 0 || !finite(s.damper) || s.damper < 0 || !finite(s.targetPosition))
        return "suspensionSpring";
    if (!validCurve(w.forwardFriction)) return "forwardFriction";
    if (!validCurve(w.sidewaysFriction)) return "sidewaysFriction";
    if (!finite(w.motorTorque)) return "motorTorque";
    if (!finite(w.brakeTorque)) return "brakeTorque";
    if (!finite(w.steerAngle)) return "steerAngle";
    return nullptr;
}

// The mass a push along `dir` at `point` meets, with the body's turning taken in (kg): a force at a wheel
// also rolls, pitches or yaws the car, so the point gives way faster than the mass alone would.
float effectiveMass(PhysicsWorld& w, const Rigidbody& rb, Vec3 point, Vec3 dir) {
    BodyRec* rec = w.impl().bodyOf(&rb);
    if (!rec || !rec->body || rb.isKinematic) return rb.mass;
    const btRigidBody& b = *rec->body;
    btVector3 d = toBt(dir);
    btVector3 arm = (toBt(point) - b.getCenterOfMassPosition()).cross(d);
    btScalar k = b.getInvMass() * d.dot(b.getLinearFactor() * d) +
                 arm.dot(b.getAngularFactor() * (b.getInvInertiaTensorWorld() * arm));
    return k > 0 ? static_cast<float>(1 / k) : rb.mass;
}

}  // namespace

void WheelCollider::simulate(PhysicsWorld& w, float dt) {
    if (!(dt > 0)) return;
    Rigidbody* rb = attachedRigidbody();
    if (!rb || !rb->isActiveAndEnabled()) {
        clearContact();
        if (!noBodyLogged_)
            logWarning("WheelCollider on '" + object().name() +
                       "' has no Rigidbody on its object or an ancestor; it does nothing");
        noBodyLogged_ = true;
        return;
    }
    const char* bad = invalidField(*this);
    if (bad) {
        clearContact();
        if (!badFieldLogged_)
            logWarning("WheelCollider on '" + object().name() + "': field '" + bad +
                       "' is not a valid number; the wheel does nothing");
        badFieldLogged_ = true;
        return;
    }

    Transform& t = transform();
    Vec3 up = rb->transform().rotation() * Vec3::up();
    float sy = std::fabs(t.lossyScale().y);
    float r = radius * sy, travel = suspensionDistance * sy;
    Vec3 top = t.transformPoint(center);
    sprungMass_ = sprungMassFor(w, *rb);
    float inertia = std::max(0.5f * mass * r * r, 1e-6f);

    Vec3 baseFwd = projectOnPlane(t.forward(), up).normalized();
    if (baseFwd.sqrLength() == 0) baseFwd = rb->transform().forward();
    Vec3 steered = Quat::angleAxis(steerAngle, up) * baseFwd;

    SpinInput spin{.inertia = inertia,
                   .radius = r,
                   .motor = motorTorque,
                   .brake = std::max(0.f, brakeTorque),
                   .damping = wheelDampingRate,
                   .load = 0,
                   .groundV = 0,
                   .slipBase = 1,
                   .curve = &forwardFriction};
    auto hit = r + travel > 0 ? castSuspension(w, *rb, top, -up, r + travel) : std::nullopt;
    if (!hit) {
        solveSpin(omega_, dt, spin);
        grounded_ = false;
        hit_ = {};
        extension_ = travel;
    } else {
        Vec3 p = hit->point, n = hit->normal;
        Rigidbody* other = hit->rigidbody.get();
        Vec3 vRel = rb->pointVelocity(p) - (other ? other->pointVelocity(p) : Vec3{});

        // Suspension: the spring carries the sprung weight at the target point, so the car rests there.
        float x = r + travel - hit->distance;
        float xRest = (1 - clamp01(suspensionSpring.targetPosition)) * travel;
        float gUp = rb->useGravity ? std::max(0.f, dot(-w.gravity(), up)) : 0.f;
        float rate = -dot(vRel, up);  // compression speed, m/s
        Vec3 at = p + up * (forceAppPointDistance * sy);
        // The wheel's share of what the body offers at the contact, per direction.
        float share = rb->mass > 0 ? sprungMass_ / rb->mass : 0.f;
        float cancel = share * effectiveMass(w, *rb, at, up) * std::fabs(rate) / dt;
        float damperF = std::clamp(suspensionSpring.damper * rate, -cancel, cancel);
        if (x > travel && rate > 0) damperF = cancel;  // past full compression: stop, do not bounce
        float load = std::max(0.f, suspensionSpring.spring * (x - xRest) + sprungMass_ * gUp + damperF);

        Vec3 fwd = projectOnPlane(steered, n).normalized();
        if (fwd.sqrLength() == 0) fwd = steered;
        Vec3 side = cross(n, fwd).normalized();
        float vf = dot(vRel, fwd), vs = dot(vRel, side);
        float base = std::max(std::fabs(vf), 1.f);

        spin.load = load;
        spin.groundV = vf;
        spin.slipBase = base;
        float slipBefore = omega_ * r - vf;
        float fx = solveSpin(omega_, dt, spin);
        float slipVel = omega_ * r - vf;
        // Neither tyre force may more than cancel, within the step, the slip of the wheel's share of the body
        // (forward: the larger of the slips before and after the spin step, so a wheel that catches up with
        // the ground still takes its momentum from the body).
        float capX =
            share * effectiveMass(w, *rb, at, fwd) * std::max(std::fabs(slipBefore), std::fabs(slipVel)) / dt;
        fx = std::clamp(fx, -capX, capX);
        float sideSlip = vs / base;
        float fy = sidewaysFriction.stiffness * load * sidewaysFriction.evaluate(sideSlip);
        fy = std::min(fy, share * effectiveMass(w, *rb, at, side) * std::fabs(vs) / dt);
        if (vs > 0) fy = -fy;

        Vec3 total = up * load + fwd * fx + side * fy;
        rb->addForceAtPosition(total, at);
        if (other && other != rb && !other->isKinematic) other->addForceAtPosition(-total, at);

        grounded_ = true;
        extension_ = std::clamp(hit->distance - r, 0.f, travel);
        hit_.point = p;
        hit_.normal = n;
        hit_.forwardDir = fwd;
        hit_.sidewaysDir = side;
        hit_.force = load;
        hit_.forwardSlip = slipVel / base;
        hit_.sidewaysSlip = sideSlip;
        hit_.collider = hit->collider;
    }
    spinDegrees_ = std::fmod(spinDegrees_ + omega_ * dt * kRadToDeg, 360.f);
    if (spinDegrees_ < 0) spinDegrees_ += 360.f;
}

}  // namespace pf

// Sections: registration and queries; the frame; push-back; the ground probe; slopes and clamping;
// carrying.
#include "platform/packages/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/packages/moving_ground.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace pf {

namespace {
// A push-back pass moves the character out of each collider in turn; in a corner one pass can push it
// into the other wall, so a few passes run while anything still moves.
constexpr int kPushBackPasses = 3;
// The ground is probed with a slightly thinner sphere so that ground the feet rest on is not overlapped
// at the start of the cast (a cast ignores what it starts in).
constexpr float kProbeRadiusShare = 0.95f;
}  // namespace

// ---- registration and queries ----

void CharacterController::reflect(TypeBuilder<CharacterController>& t) {
    t.PF_FIELD(up)
        .PF_FIELD(slopeLimit)
        .PF_FIELD(groundProbeDistance)
        .PF_FIELD(groundedDistance)
        .PF_FIELD(clampToGround)
        .PF_FIELD(slopeLimiting)
        .PF_FIELD(layerMask);
}

Vec3 CharacterController::upAxis() const {
    Vec3 u = up.normalized();
    return u.sqrLength() > 0 ? u : Vec3::up();
}

bool CharacterController::IsGrounded(float distance) const {
    return ground_ && ground_->distance <= distance && angle(ground_->normal, upAxis()) <= slopeLimit;
}

bool CharacterController::IsGrounded(float distance, Vec3& groundNormal) const {
    groundNormal = ground_ ? ground_->normal : Vec3::zero();
    return IsGrounded(distance);
}

Vec3 CharacterController::Column::centre(int i) const {
    if (spheres <= 1) return feet;
    return lerp(feet, head, static_cast<float>(i) / static_cast<float>(spheres - 1));
}

std::optional<CharacterController::Column> CharacterController::column() {
    if (!capsule_) capsule_ = Ref<CapsuleCollider>(object().getComponentInChildren<CapsuleCollider>());
    CapsuleCollider* cap = capsule_.get();
    if (!cap) {
        if (!noCapsuleLogged_) {
            logWarning("CharacterController on '" + object().name() +
                       "' has no capsule collider: it does not collide or find ground");
            noCapsuleLogged_ = true;
        }
        return std::nullopt;
    }
    // The capsule's own segment and radius, scaled as the physics scales it.
    const Transform& t = cap->transform();
    Vec3 s = t.lossyScale();
    float sa[3] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    int ax = std::clamp(cap->direction, 0, 2);
    Column c;
    c.radius = cap->radius * std::max(sa[(ax + 1) % 3], sa[(ax + 2) % 3]);
    if (!(c.radius > 0)) return std::nullopt;
    float half = std::max(0.f, cap->height * sa[ax] * 0.5f - c.radius);
    Vec3 axis = t.transformDirection(ax == 0 ? Vec3::right() : ax == 2 ? Vec3::forward() : Vec3::up());
    Vec3 mid = t.transformPoint(cap->center);
    Vec3 a = mid - axis * half, b = mid + axis * half;
    bool aLower = dot(a, upAxis()) <= dot(b, upAxis());
    c.feet = aLower ? a : b;
    c.head = aLower ? b : a;
    // No gap between neighbouring spheres wider than a radius.
    c.spheres = 1 + static_cast<int>(std::ceil(2 * half / c.radius));
    return c;
}

bool CharacterController::isOwn(const Collider& c) const {
    return c.transform().isChildOf(transform());
}

void CharacterController::moveBy(Vec3 d) {
    transform().setPosition(transform().position() + d);
}

// ---- the frame ----

void CharacterController::update() {
    static const Op kSuperUpdate("SuperUpdate");
    carry();
    initialPosition_ = transform().position();
    world().send(gameObject(), kSuperUpdate);
    // What answered may have switched the controller off or destroyed the character.
    if (!isActiveAndEnabled()) return;
    PhysicsWorld* pw = PhysicsWorld::of(world());
    if (!pw) {
        ground_.reset();
        return;
    }
    collideWithWorld(*pw);
    rememberCarrier();
}

// Ground stood on before a pause says nothing about where it has gone since.
void CharacterController::onDisable() {
    carrier_.reset();
}

void CharacterController::collideWithWorld(PhysicsWorld& pw) {
    for (int pass = 0; pass < kPushBackPasses; ++pass)
        if (!pushBack(pw)) break;
    probeGround(pw);
    if (slopeLimiting && limitSlope()) probeGround(pw);
    if (clampToGround) clamp();
}

// ---- push-back ----

// Returns whether the character moved.
bool CharacterController::pushBack(PhysicsWorld& pw) {
    auto col = column();
    if (!col) return false;
    bool moved = false;
    float r = col->radius;
    for (int i = col->spheres - 1; i >= 0; --i) {
        Vec3 c = col->centre(i);
        for (Collider* other : pw.overlapSphere(c, r, layerMask, QueryTriggers::Ignore)) {
            if (isOwn(*other)) continue;
            auto contact = other->closestPoint(c);
            if (!contact) continue;
            Vec3 v = *contact - c;
            float d = v.length();
            if (d < 1e-6f) continue;  // on the surface: no direction to go
            Vec3 dir = v / d;
            Vec3 push;
            if (other->contains(c))
                push = dir * (d + r);  // sunk past the surface: out through it, a full radius beyond
            else if (d < r)
                push = -dir * (r - d);
            else
                continue;
            moveBy(push);
            c += push;
            col->feet += push;
            col->head += push;
            moved = true;
        }
    }
    return moved;
}

// ---- the ground probe ----

void CharacterController::probeGround(PhysicsWorld& pw) {
    ground_.reset();
    auto col = column();
    if (!col) return;
    Vec3 u = upAxis();
    float r = col->radius, thin = r * kProbeRadiusShare;
    auto hit = pw.sphereCast(col->feet, thin, -u, groundProbeDistance, layerMask, QueryTriggers::Ignore);
    if (!hit) return;
    // Where a sphere of the full radius, dropped along -up, would rest on the surface the thin one touched:
    // its centre lies (r - thin) farther from the surface, which takes (r - thin) / cos(slope) along up.
    float cosSlope = dot(hit->normal, u);
    Vec3 rest = cosSlope > 1e-3f ? hit->point + hit->normal * thin + u * ((r - thin) / cosSlope)
                                 : col->feet - u * hit->distance;
    GroundInfo g;
    g.normal = hit->normal;
    g.point = rest - hit->normal * r;
    g.distance = dot(col->feet - rest, u);
    if (std::fabs(g.distance) < 1e-4f) g.distance = 0;
    g.collider = hit->collider;
    ground_ = g;
}

// ---- slopes and clamping ----

// On ground steeper than the limit, takes back the uphill part of this frame's move along the slope; the
// parts across and down the slope and off its plane remain. Returns whether it moved the character.
bool CharacterController::limitSlope() {
    if (!ground_) return false;
    Vec3 n = ground_->normal, u = upAxis();
    if (angle(n, u) <= slopeLimit) return false;
    Vec3 pos = transform().position();
    Vec3 uphill = projectOnPlane(u, n).normalized();
    if (dot(projectOnPlane(pos - initialPosition_, n), uphill) <= 0) return false;
    // The move kept to the level line of the slope through where the frame began.
    Vec3 across = cross(n, u);
    Vec3 kept = projectOnLine(pos, initialPosition_, across);
    moveBy(projectOnPlane(kept - pos, n));
    return true;
}

void CharacterController::clamp() {
    if (!IsGrounded(groundedDistance)) return;
    moveBy(-upAxis() * ground_->distance);
    ground_->distance = 0;
}

// ---- carrying ----

// The ground stood on last frame moved since: the character moves with it (its turn included).
void CharacterController::carry() {
    if (!carrier_) return;
    Carrier c = *carrier_;
    carrier_.reset();
    Transform* g = c.ground.get();
    if (!g) return;
    Vec3 p = transform().position();
    Vec3 moved = g->position() + (g->rotation() * c.rotation.inverse()) * (p - c.position);
    if (moved != p) transform().setPosition(moved);
}

void CharacterController::rememberCarrier() {
    if (!IsGrounded(groundedDistance)) return;
    Collider* c = ground_->collider.get();
    if (!c) return;
    auto* mg = c->object().getComponent<MovingGround>();
    if (!mg || !mg->carriesRiders) return;
    Transform& t = c->transform();
    carrier_ = Carrier{Ref<Transform>(&t), t.position(), t.rotation()};
}

}  // namespace pf

// Every joint kind is one Bullet six-axis constraint whose axes are locked, limited or free. Bullet's body A
// is this joint's body and body B the connected body (or Bullet's fixed world body); in that order the
// angles Bullet reads are this body's turn relative to the other side.
#include "platform/physics/joints.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace pf {

namespace {

// Bullet's Euler split keeps the middle (y) angle within a quarter turn.
constexpr float kMaxMiddleAngle = 89.f;

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct FrameKey {
    Vec3 anchor, axis, secondary;
    RawHandle own, other;
    bool operator==(const FrameKey&) const = default;
};

// x along `axis`, y along `secondary` made perpendicular to it (any perpendicular when that is zero or
// parallel), z = x cross y: a proper rotation in either handedness.
btMatrix3x3 frameBasis(Vec3 x, Vec3 secondary) {
    Vec3 y = projectOnPlane(secondary, x).normalized();
    if (y.sqrLength() == 0) {
        y = projectOnPlane(Vec3::up(), x).normalized();
        if (y.sqrLength() == 0) y = perpendicular(x);
    }
    Vec3 z = cross(x, y);
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

btTransform objectPose(const Transform& t) {
    return toBt(t.position(), t.rotation());
}

btTransform comShift(Vec3 com) {
    return btTransform(btQuaternion::getIdentity(), toBt(com));
}

}  // namespace

struct Joint::Impl {
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    btJointFeedback feedback;
    btDiscreteDynamicsWorld* dyn = nullptr;
    // What the constraint was built against; a change of either body's Bullet object rebuilds it.
    Rigidbody* ownRb = nullptr;
    Rigidbody* otherRb = nullptr;
    btRigidBody* ownBody = nullptr;
    btRigidBody* otherBody = nullptr;
    // The records that list this joint among their links (creation orders; 0 for none).
    PhysicsWorld::Impl* links = nullptr;
    uint64_t ownSeq = 0, otherSeq = 0;
    // The joint frame in each side's object frame (unscaled; the world frame for the world side).
    bool framed = false;
    FrameKey key;
    btTransform ownFrame, otherFrame;
    JointFreedom applied;
    Vec3 force, torque;
    bool collide = false;
    bool broken = false;
    bool warnedNoBody = false, warnedSelf = false, warnedBad = false, warnedAxis = false;
};

Joint::Joint() : impl_(std::make_unique<Impl>()) {}
// The physics world removes the constraint before a joint goes (disable hook or component removal).
Joint::~Joint() = default;

void Joint::reflect(TypeBuilder<Joint>& t) {
    t.PF_FIELD(connectedBody)
        .PF_FIELD(breakForce)
        .PF_FIELD(breakTorque)
        .PF_FIELD(anchor)
        .PF_FIELD(axis)
        .PF_FIELD(enableCollision);
}
void Joint::onEnable() {
    PhysicsWorld::install(world()).addJoint(*this);
}
void Joint::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->removeJoint(*this);
}

Vec3 Joint::currentForce() const {
    return impl_->constraint ? impl_->force : Vec3{};
}
Vec3 Joint::currentTorque() const {
    return impl_->constraint ? impl_->torque : Vec3{};
}
bool Joint::active() const {
    return impl_->constraint != nullptr;
}

float Joint::frameAngle(int axisIndex) const {
    if (!impl_->constraint || axisIndex < 0 || axisIndex > 2) return 0;
    impl_->constraint->calculateTransforms();
    return impl_->constraint->getAngle(axisIndex) / kDegToRad;
}

namespace {

void applyFreedom(btGeneric6DofSpring2Constraint& c, const JointFreedom& f) {
    for (int i = 0; i < 3; ++i) {
        float lim = std::max(0.f, f.linearLimit);
        switch (f.linear[i]) {
            case ConfigurableJointMotion::Locked:
                c.setLimit(i, 0, 0);
                break;
            case ConfigurableJointMotion::Limited:
                c.setLimit(i, -lim, lim);
                break;
            case ConfigurableJointMotion::Free:
                c.setLimit(i, 1, -1);  // lower above upper: free
                break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        float lo = std::min(f.angularLow[i], f.angularHigh[i]);
        float hi = std::max(f.angularLow[i], f.angularHigh[i]);
        float reach = i == 1 ? kMaxMiddleAngle : 180.f;
        lo = std::clamp(lo, -reach, reach);
        hi = std::clamp(hi, -reach, reach);
        switch (f.angular[i]) {
            case ConfigurableJointMotion::Locked:
                c.setLimit(3 + i, 0, 0);
                break;
            case ConfigurableJointMotion::Limited:
                c.setLimit(3 + i, lo * kDegToRad, hi * kDegToRad);
                break;
            case ConfigurableJointMotion::Free:
                c.setLimit(3 + i, 1, -1);
                break;
        }
    }
}

bool finiteFreedom(const JointFreedom& f) {
    if (!std::isfinite(f.linearLimit)) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(f.angularLow[i]) || !std::isfinite(f.angularHigh[i])) return false;
    return true;
}

}  // namespace

void Joint::ensureConstraint(PhysicsWorld& w) {
    Impl& m = *impl_;
    if (m.broken || !isActiveAndEnabled()) {
        destroyConstraint(w);
        return;
    }
    auto& im = w.impl();
    Rigidbody* own = object().getComponent<Rigidbody>();
    BodyRec* ownRec = im.bodyOf(own);
    // A connected body that was set and is gone leaves nothing to join; it does not fall back to the world.
    bool toWorld = connectedBody.raw().isNull();
    Rigidbody* other = connectedBody.get();
    BodyRec* otherRec = other ? im.bodyOf(other) : nullptr;
    if (!own) {
        if (!m.warnedNoBody)
            logWarning(typeInfo().name + " on '" + object().name() + "' needs a Rigidbody on its object");
        m.warnedNoBody = true;
        destroyConstraint(w);
        return;
    }
    m.warnedNoBody = false;
    if (other == own) {
        if (!m.warnedSelf)
            logError(typeInfo().name + " on '" + object().name() + "': connectedBody is its own body");
        m.warnedSelf = true;
        destroyConstraint(w);
        return;
    }
    m.warnedSelf = false;
    // Between bodies that neither move by the solver (kinematic or parked) the constraint does nothing: it
    // stays out of Bullet's world. One that holds a dynamic body brings a parked partner back.
    auto moves = [](const BodyRec* r) { return r && r->body && r->inDyn && !r->rb->isKinematic; };
    const bool idle = !moves(ownRec) && (toWorld || !moves(otherRec));
    // A framed joint of a switched-off rig waits here, unchecked, every step (a crowd holds thousands).
    if (idle && m.framed && !m.constraint) return;
    JointFreedom f = freedom();
    Vec3 secondaryLocal = frameSecondaryAxis();
    const char* bad = !finite(anchor)           ? "anchor"
                      : !finite(axis)           ? "axis"
                      : !finite(secondaryLocal) ? "the secondary axis"
                      : !finiteFreedom(f)       ? "a limit"
                                                : nullptr;
    if (bad) {
        if (!m.warnedBad)
            logError(typeInfo().name + " on '" + object().name() + "': " + bad +
                     " must be finite; the joint holds nothing");
        m.warnedBad = true;
        destroyConstraint(w);
        return;
    }
    m.warnedBad = false;
    if (!ownRec || !ownRec->body || (!toWorld && (!otherRec || !otherRec->body))) {
        destroyConstraint(w);
        return;
    }

    FrameKey key{anchor, axis, secondaryLocal, own->handle(), toWorld ? RawHandle{} : other->handle()};
    btRigidBody* ownBody = ownRec->body.get();
    btRigidBody* otherBody = toWorld ? nullptr : otherRec->body.get();
    if (!m.framed || !(key == m.key)) {
        // The frame is taken from the poses of now: this is the joint's rest pose.
        Transform& t = transform();
        Vec3 ax = t.transformDirection(axis).normalized();
        if (ax.sqrLength() == 0) {
            if (!m.warnedAxis)
                logWarning(typeInfo().name + " on '" + object().name() + "': axis is zero; x is used");
            m.warnedAxis = true;
            ax = t.transformDirection(Vec3::right());
        }
        btTransform world(frameBasis(ax, t.transformDirection(secondaryLocal)),
                          toBt(t.transformPoint(anchor)));
        m.ownFrame = objectPose(t).inverse() * world;
        m.otherFrame = toWorld ? world : objectPose(other->transform()).inverse() * world;
        m.key = key;
        m.framed = true;
        destroyConstraint(w);
    }
    if (idle) {
        destroyConstraint(w);
        return;
    }
    for (BodyRec* r : {ownRec, toWorld ? nullptr : otherRec})
        if (r && !r->inDyn) {
            r->heldByJoint = true;
            im.enterDyn(*r, w.gravity());
        }
    // Bullet reads the collision switch only when a constraint is added.
    if (m.constraint && (m.ownBody != ownBody || m.otherBody != otherBody || m.dyn != &im.dyn ||
                         m.collide != enableCollision))
        destroyConstraint(w);
    if (!m.constraint) {
        // Bullet's fixed body sits at the origin, so the world side's frame is the stored world frame.
        btTransform inA = comShift(ownRec->com).inverse() * m.ownFrame;
        btTransform inB = toWorld ? m.otherFrame : comShift(otherRec->com).inverse() * m.otherFrame;
        btRigidBody& b = toWorld ? btTypedConstraint::getFixedBody() : *otherBody;
        m.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*ownBody, b, inA, inB);
        // Stiffer than Bullet's default so held parts do not sag visibly under their weight.
        for (int dof = 0; dof < 6; ++dof) m.constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, dof);
        m.feedback = btJointFeedback();
        m.constraint->setJointFeedback(&m.feedback);
        m.constraint->enableFeedback(true);
        applyFreedom(*m.constraint, f);
        m.applied = f;
        im.dyn.addConstraint(m.constraint.get(), !enableCollision);
        m.collide = enableCollision;
        if (!enableCollision && otherBody) {
            // Bullet stops adding points between the pair but keeps the ones it has: drop them (the pair's
            // own, found in the pair cache: a walk over every manifold makes loading many joints quadratic).
            btBroadphaseProxy* pa = ownBody->getBroadphaseHandle();
            btBroadphaseProxy* pb = otherBody->getBroadphaseHandle();
            btBroadphasePair* pair = pa && pb ? im.dyn.getPairCache()->findPair(pa, pb) : nullptr;
            if (pair && pair->m_algorithm) {
                btManifoldArray manifolds;
                pair->m_algorithm->getAllContactManifolds(manifolds);
                for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
            }
        }
        m.dyn = &im.dyn;
        m.links = &im;
        m.ownSeq = ownRec->seq;
        ownRec->linked.push_back(this);
        m.otherSeq = toWorld ? 0 : otherRec->seq;
        if (!toWorld) otherRec->linked.push_back(this);
        m.ownRb = own;
        m.otherRb = other;
        m.ownBody = ownBody;
        m.otherBody = otherBody;
        m.force = {};
        m.torque = {};
        return;
    }
    if (!(f == m.applied)) {
        applyFreedom(*m.constraint, f);
        m.applied = f;
    }
}

void Joint::destroyConstraint(PhysicsWorld&) {
    Impl& m = *impl_;
    if (!m.constraint) return;
    if (m.dyn) m.dyn->removeConstraint(m.constraint.get());
    if (m.links)
        for (uint64_t seq : {m.ownSeq, m.otherSeq}) {
            auto it = m.links->bodies.find(seq);
            if (seq && it != m.links->bodies.end()) std::erase(it->second->linked, this);
        }
    m.links = nullptr;
    m.ownSeq = m.otherSeq = 0;
    m.constraint.reset();
    m.dyn = nullptr;
    m.ownRb = m.otherRb = nullptr;
    m.ownBody = m.otherBody = nullptr;
    m.force = {};
    m.torque = {};
}

void Joint::bodyRemoved(PhysicsWorld& w, Rigidbody& b) {
    if (impl_->constraint && (&b == impl_->ownRb || &b == impl_->otherRb)) destroyConstraint(w);
}

void Joint::checkBreak(PhysicsWorld& w, float) {
    Impl& m = *impl_;
    if (!m.constraint) return;
    btRigidBody& body = *m.ownBody;
    // Bullet reports the wrench about the body's centre of mass; the break torque is about the anchor.
    btVector3 f = m.feedback.m_appliedForceBodyA;
    btVector3 r = body.getWorldTransform().getBasis() * m.constraint->getFrameOffsetA().getOrigin();
    btVector3 t = m.feedback.m_appliedTorqueBodyA - r.cross(f) * body.getAngularFactor();
    m.force = fromBt(f);
    m.torque = fromBt(t);
    float force = m.force.length();
    float torque = m.torque.length();
    if (!(force > breakForce) && !(torque > breakTorque)) return;

    m.broken = true;
    destroyConstraint(w);
    Object& o = object();
    RawHandle oh = o.handle();
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i].get();
        if (!resolveComponent(c->handle())) continue;
        world().guarded(*c, "onJointBreak", [&] { c->onJointBreak(force); });
        if (!resolveObject(oh)) break;
    }
    world().destroy(this);
}

// ---- the kinds ----

void FixedJoint::reflect(TypeBuilder<FixedJoint>& t) {
    t.base<Joint>();
}

void JointLimits::reflect(RecordBuilder<JointLimits>& r) {
    r.PF_FIELD(min).PF_FIELD(max);
}

void HingeJoint::reflect(TypeBuilder<HingeJoint>& t) {
    t.base<Joint>().PF_FIELD(useLimits).PF_FIELD(limits);
}
JointFreedom HingeJoint::freedom() const {
    JointFreedom f;
    f.angular[0] = useLimits ? ConfigurableJointMotion::Limited : ConfigurableJointMotion::Free;
    f.angularLow[0] = limits.min;
    f.angularHigh[0] = limits.max;
    return f;
}

void CharacterJoint::reflect(TypeBuilder<CharacterJoint>& t) {
    t.base<Joint>()
        .PF_FIELD(swingAxis)
        .PF_FIELD(lowTwistLimit)
        .PF_FIELD(highTwistLimit)
        .PF_FIELD(swing1Limit)
        .PF_FIELD(swing2Limit);
}
JointFreedom CharacterJoint::freedom() const {
    JointFreedom f;
    for (auto& a : f.angular) a = ConfigurableJointMotion::Limited;
    f.angularLow[0] = lowTwistLimit;
    f.angularHigh[0] = highTwistLimit;
    f.angularLow[1] = -std::fabs(swing1Limit);
    f.angularHigh[1] = std::fabs(swing1Limit);
    f.angularLow[2] = -std::fabs(swing2Limit);
    f.angularHigh[2] = std::fabs(swing2Limit);
    return f;
}

void ConfigurableJoint::reflect(TypeBuilder<ConfigurableJoint>& t) {
    t.base<Joint>()
        .PF_FIELD(secondaryAxis)
        .PF_FIELD(xMotion)
        .PF_FIELD(yMotion)
        .PF_FIELD(zMotion)
        .PF_FIELD(angularXMotion)
        .PF_FIELD(angularYMotion)
        .PF_FIELD(angularZMotion)
        .PF_FIELD(linearLimit)
        .PF_FIELD(lowAngularXLimit)
        .PF_FIELD(highAngularXLimit)
        .PF_FIELD(angularYLimit)
        .PF_FIELD(angularZLimit);
}
JointFreedom ConfigurableJoint::freedom() const {
    JointFreedom f;
    f.linear[0] = xMotion;
    f.linear[1] = yMotion;
    f.linear[2] = zMotion;
    f.angular[0] = angularXMotion;
    f.angular[1] = angularYMotion;
    f.angular[2] = angularZMotion;
    f.linearLimit = linearLimit;
    f.angularLow[0] = lowAngularXLimit;
    f.angularHigh[0] = highAngularXLimit;
    f.angularLow[1] = -std::fabs(angularYLimit);
    f.angularHigh[1] = std::fabs(angularYLimit);
    f.angularLow[2] = -std::fabs(angularZLimit);
    f.angularHigh[2] = std::fabs(angularZLimit);
    return f;
}

void registerPhysicsJointComponents() {
    registerEnum<ConfigurableJointMotion>({{"locked", ConfigurableJointMotion::Locked},
                                           {"limited", ConfigurableJointMotion::Limited},
                                           {"free", ConfigurableJointMotion::Free}});
    registerComponent<Joint>();
    registerComponent<FixedJoint>();
    registerComponent<HingeJoint>();
    registerComponent<CharacterJoint>();
    registerComponent<ConfigurableJoint>();
}

}  // namespace pf

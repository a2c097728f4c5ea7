/*
 * Switches a character between animation and physics. Awake records the limb bodies, colliders and
 * rest poses once, and ActiveRagDoll works from those lists, so limbs added later are not
 * switched. The character's own body and capsule run opposite to the limbs: they carry the
 * character while the ragdoll is off.
 */
#include "characters/sc_RagDoll1.h"

#include "characters/sc_man.h"
#include "platform/anim/animator.h"

namespace city {

namespace {

template <class T>
std::vector<pf::Ref<T>> gather(const pf::Object& o) {
    std::vector<pf::Ref<T>> out;
    // Limbs may sit under inactive objects at creation; they belong to the rig all the same.
    for (T* c : o.getComponentsInChildren<T>(true)) out.emplace_back(c);
    return out;
}

}  // namespace

void sc_RagDoll1::reflect(pf::TypeBuilder<sc_RagDoll1>& t) {
    t.PF_FIELD(CapsulBodyCollider)
        .PF_FIELD(rbs)
        .PF_FIELD(ragDollCapsuleCollider)
        .PF_FIELD(ragDollSphereCollider)
        .PF_FIELD(ragDollBoxCollider)
        .PF_OP(ActiveRagDoll);
}

void sc_RagDoll1::awake() {
    // A template that names no capsule has its own object's capsule as the body capsule.
    if (!CapsulBodyCollider) CapsulBodyCollider = getComponent<pf::CapsuleCollider>();
    rbs = gather<pf::Rigidbody>(object());
    ragDollCapsuleCollider = gather<pf::CapsuleCollider>(object());
    ragDollSphereCollider = gather<pf::SphereCollider>(object());
    ragDollBoxCollider = gather<pf::BoxCollider>(object());
    for (const pf::Ref<pf::Rigidbody>& rb : rbs) {
        pf::Object& bone = rb->object();
        // The character's own object has no rest pose; restoring one would move the whole
        // character back to where it woke.
        if (&bone == &object()) continue;
        // Local poses hold wherever the character has moved to since.
        rest_.push_back({&bone, bone.transform().localPosition(), bone.transform().localRotation()});
    }
}

void sc_RagDoll1::start() {
    ActiveRagDoll(false);
    auto* man = getComponent<sc_man>();
    if (man && man->vehicle) return;
    if (pf::CapsuleCollider* capsule = CapsulBodyCollider.get()) capsule->setEnabled(true);
    if (auto* own = getComponent<pf::Rigidbody>()) own->isKinematic = false;
}

void sc_RagDoll1::ActiveRagDoll(bool on) {
    active = on;
    for (const pf::Ref<pf::Rigidbody>& rb : rbs)
        if (pf::Rigidbody* b = rb.get()) {
            b->isKinematic = !on;
            if (!on) {
                // Stops the limb, so that motion from this fall is not carried into the next one.
                b->setVelocity(pf::Vec3::zero());
                b->setAngularVelocity(pf::Vec3::zero());
            }
        }
    // Physics has moved the bones out of place, so they are put back before the animator is
    // switched on again.
    if (!on)
        for (const RestPose& r : rest_)
            if (pf::Object* bone = r.bone.get()) {
                bone->transform().setLocalPosition(r.position);
                bone->transform().setLocalRotation(r.rotation);
            }
    // Off during the ragdoll, since animator and physics would otherwise both move the same bones.
    if (auto* animator = getComponent<pf::Animator>()) animator->setEnabled(!on);
    for (const auto& c : ragDollBoxCollider)
        if (c) c->setEnabled(on);
    for (const auto& c : ragDollCapsuleCollider)
        if (c) c->setEnabled(on);
    for (const auto& c : ragDollSphereCollider)
        if (c) c->setEnabled(on);
    // A seated person's own body and capsule stay as the vehicle needs them.
    auto* man = getComponent<sc_man>();
    if (man && man->vehicle) return;
    // Must follow the loops above: the lists include the character's own body, and its capsule
    // when that is the body capsule, so both have just been given the limbs' state. Switching the
    // ragdoll off makes the own body kinematic in the loop, and this step frees it again.
    if (pf::CapsuleCollider* capsule = CapsulBodyCollider.get()) capsule->setEnabled(!on);
    if (auto* own = getComponent<pf::Rigidbody>()) own->isKinematic = on;
}

}  // namespace city

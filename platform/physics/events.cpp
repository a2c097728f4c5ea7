// Contact and trigger events: gathered from Bullet's contact manifolds after each step, one entry per
// collider pair, then delivered to both sides (the collider's object and its body's object), trigger
// events before contact events, each kind in the creation order of the pairs.
//
// A handler may disable, deactivate or destroy either side while events are delivered, so every call
// looks both colliders up again. A collider whose object was destroyed is out of the simulation at once
// but stays in memory until the end of the frame: it can still be named as the other side until then.
#include <algorithm>
#include <utility>

#include "platform/physics/physics_internal.h"

namespace pf {

namespace {

enum class Phase { Enter, Stay, Exit };

bool receives(const Object& o) {
    return o.activeInHierarchy() && !o.isPendingDestroy();
}

// The collider behind `h` when it may still be used: live, destroyed but still registered (a destroyed
// component leaves at the end of the frame), or on an object whose destruction has not taken effect yet.
Collider* usable(const PhysicsWorld::Impl& im, Collider* c, RawHandle h, uint64_t seq) {
    if (Component* x = resolveComponent(h)) return x == c ? c : nullptr;
    auto it = im.colliders.find(seq);
    if (it != im.colliders.end() && it->second->collider == c && it->second->handle == h) return c;
    for (auto& [dc, dh] : im.dying)
        if (dc == c && dh == h) return c;
    return nullptr;
}

Collider* liveSelf(RawHandle h) {
    Component* c = resolveComponent(h);
    return c ? Object::castTo<Collider>(c) : nullptr;
}

const char* hookName(bool trigger, Phase phase) {
    if (trigger)
        return phase == Phase::Enter  ? "onTriggerEnter"
               : phase == Phase::Stay ? "onTriggerStay"
                                      : "onTriggerExit";
    return phase == Phase::Enter  ? "onCollisionEnter"
           : phase == Phase::Stay ? "onCollisionStay"
                                  : "onCollisionExit";
}

void callHook(Component& c, bool trigger, Phase phase, Collider& other, const Collision& data) {
    if (trigger) {
        if (phase == Phase::Enter)
            c.onTriggerEnter(other);
        else if (phase == Phase::Stay)
            c.onTriggerStay(other);
        else
            c.onTriggerExit(other);
    } else {
        if (phase == Phase::Enter)
            c.onCollisionEnter(data);
        else if (phase == Phase::Stay)
            c.onCollisionStay(data);
        else
            c.onCollisionExit(data);
    }
}

// One side of a pair. `pinned` names the other collider while its destruction takes effect (its handle
// already reads null); otherwise the other is looked up before each call.
void deliverSide(PhysicsWorld::Impl& im, World& w, const PairState& ps, bool toFirst, Phase phase,
                 Collider* pinned) {
    RawHandle selfH = toFirst ? ps.ha : ps.hb;
    Collider* self = liveSelf(selfH);
    if (!self) return;
    auto other = [&] {
        return pinned ? pinned : toFirst ? usable(im, ps.cb, ps.hb, ps.sb) : usable(im, ps.ca, ps.ha, ps.sa);
    };
    if (!other()) return;
    const Collision& data = toFirst ? ps.forA : ps.forB;
    RawHandle targets[2] = {self->object().handle(), {}};
    if (Rigidbody* rb = self->attachedRigidbody())
        if (&rb->object() != &self->object()) targets[1] = rb->object().handle();
    const uint32_t hook = ps.trigger ? kCbTrigger : kCbCollision;
    auto listens = [hook](const Component& c) { return (c.typeInfo().callbacks & hook) != 0; };
    for (RawHandle th : targets) {
        if (th.isNull()) continue;
        Object* o = resolveObject(th);
        if (!o || !receives(*o)) continue;
        // Components added by a handler wait for the next event.
        std::vector<RawHandle> comps;
        for (auto& c : o->components())
            if (listens(*c)) comps.push_back(c->handle());
        for (RawHandle ch : comps) {
            o = resolveObject(th);
            if (!o || !receives(*o)) break;
            Component* c = resolveComponent(ch);
            Collider* oc = other();
            if (!oc) return;
            if (!c) continue;
            w.guarded(*c, hookName(ps.trigger, phase), [&] { callHook(*c, ps.trigger, phase, *oc, data); });
        }
    }
}

// The linear velocity a collider's body had going into the step (zero for static and kinematic ones).
Vec3 approachVelocity(const PhysicsWorld::Impl& im, const Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    if (!rb || rb->isKinematic) return {};
    BodyRec* b = im.bodyOf(rb);
    return b && b->body ? b->stepVelocity : Vec3{};
}

// Exits carry who and how fast, but no contacts: the pair no longer touches.
PairState forExit(PairState ps) {
    ps.forA.contacts.clear();
    ps.forB.contacts.clear();
    ps.forA.impulse = ps.forB.impulse = {};
    return ps;
}

}  // namespace

void PhysicsWorld::deliverEvents() {
    Impl& im = *impl_;
    std::map<std::pair<uint64_t, uint64_t>, PairState> now;
    const int n = im.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = im.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // The points of a manifold mostly join the same two colliders: the pair is looked up once for
        // each pair of child indices in a row.
        int lastI0 = -2, lastI1 = -2;
        PairState* ps = nullptr;  // null: the pair raises no event
        bool trigger = false, firstIs0 = true;
        ColRec* first = nullptr;
        ColRec* second = nullptr;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > 0.01f) continue;
            const int i0 = (o0->getUserIndex3() & kBitCompound) ? pt.m_index0 : -1;
            const int i1 = (o1->getUserIndex3() & kBitCompound) ? pt.m_index1 : -1;
            if (i0 != lastI0 || i1 != lastI1) {
                lastI0 = i0;
                lastI1 = i1;
                ps = nullptr;
                ColRec* a = im.colliderOf(o0, i0);
                ColRec* b = im.colliderOf(o1, i1);
                if (!a || !b || a == b) continue;
                Collider& ca = *a->collider;
                Collider& cb = *b->collider;
                Rigidbody* ra = ca.attachedRigidbody();
                Rigidbody* rb = cb.attachedRigidbody();
                if (ra && ra == rb) continue;  // parts of one body never meet
                trigger = ca.isTrigger || cb.isTrigger;
                if (trigger ? !(ra || rb) : !((ra && !ra->isKinematic) || (rb && !rb->isKinematic))) continue;
                if (!receives(ca.object()) || !receives(cb.object())) continue;
                bool swap = b->seq < a->seq;
                first = swap ? b : a;
                second = swap ? a : b;
                firstIs0 = first == a;
                auto [it, fresh] = now.try_emplace(std::make_pair(first->seq, second->seq));
                ps = &it->second;
                if (fresh) {
                    ps->ha = first->handle;
                    ps->hb = second->handle;
                    ps->ca = first->collider;
                    ps->cb = second->collider;
                    ps->sa = first->seq;
                    ps->sb = second->seq;
                    ps->trigger = trigger;
                    for (int side = 0; side < 2; ++side) {
                        Collider& self = side == 0 ? *first->collider : *second->collider;
                        Collider& other = side == 0 ? *second->collider : *first->collider;
                        Collision& c = side == 0 ? ps->forA : ps->forB;
                        c.collider = Ref<Collider>(&other);
                        c.thisCollider = Ref<Collider>(&self);
                        c.rigidbody = Ref<Rigidbody>(other.attachedRigidbody());
                        c.transform = Ref<Transform>(&other.hitObject().transform());
                        c.relativeVelocity = approachVelocity(im, other) - approachVelocity(im, self);
                    }
                }
            }
            if (!ps) continue;
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0; the impulse along it pushes body 0.
            Vec3 n0 = fromBt(pt.m_normalWorldOnB);
            Vec3 p = (fromBt(pt.getPositionWorldOnA()) + fromBt(pt.getPositionWorldOnB())) * 0.5f;
            Vec3 impulse = n0 * pt.getAppliedImpulse();
            Vec3 nFirst = firstIs0 ? n0 : -n0;
            ps->forA.contacts.push_back({p, nFirst, pt.getDistance(), Ref<Collider>(first->collider),
                                         Ref<Collider>(second->collider)});
            ps->forB.contacts.push_back({p, -nFirst, pt.getDistance(), Ref<Collider>(second->collider),
                                         Ref<Collider>(first->collider)});
            ps->forA.impulse += firstIs0 ? impulse : -impulse;
            ps->forB.impulse += firstIs0 ? -impulse : impulse;
        }
    }

    struct Event {
        PairState state;
        Phase phase;
        bool toFirst, toSecond;
    };
    std::vector<Event> events;
    events.reserve(im.pendingExits.size() + im.pairs.size() + 2 * now.size());
    // Exits owed since the last step by colliders that left.
    for (PendingExit& pe : std::exchange(im.pendingExits, {}))
        events.push_back({forExit(std::move(pe.pair)), Phase::Exit, pe.toFirst, !pe.toFirst});
    for (auto& [key, ps] : im.pairs)
        if (!now.count(key)) events.push_back({forExit(ps), Phase::Exit, true, true});
    for (auto& [key, ps] : now) {
        auto prev = im.pairs.find(key);
        bool had = prev != im.pairs.end();
        if (had && prev->second.trigger != ps.trigger)
            events.push_back({forExit(prev->second), Phase::Exit, true, true});
        bool stay = had && prev->second.trigger == ps.trigger;
        // The contacts go with the event: the pairs kept for the next step only ever give exits, which
        // carry none.
        std::vector<ContactPoint> a = std::move(ps.forA.contacts), b = std::move(ps.forB.contacts);
        ps.forA.contacts.clear();
        ps.forB.contacts.clear();
        events.push_back({ps, stay ? Phase::Stay : Phase::Enter, true, true});
        events.back().state.forA.contacts = std::move(a);
        events.back().state.forB.contacts = std::move(b);
    }
    im.pairs = std::move(now);

    for (int pass = 0; pass < 2; ++pass) {
        bool trig = pass == 0;
        for (Event& e : events) {
            if (e.state.trigger != trig) continue;
            if (e.toFirst) deliverSide(im, *world_, e.state, true, e.phase, nullptr);
            if (e.toSecond) deliverSide(im, *world_, e.state, false, e.phase, nullptr);
        }
    }
}

void PhysicsWorld::Impl::deliverExitsOf(World& w, Collider& gone) {
    RawHandle h = gone.handle();
    std::erase_if(dying, [&](const auto& d) { return d.first == &gone && d.second == h; });
    std::vector<PendingExit> owed, rest;
    for (PendingExit& pe : pendingExits) {
        bool mine =
            pe.toFirst ? (pe.pair.cb == &gone && pe.pair.hb == h) : (pe.pair.ca == &gone && pe.pair.ha == h);
        (mine ? owed : rest).push_back(std::move(pe));
    }
    pendingExits = std::move(rest);
    for (int pass = 0; pass < 2; ++pass)
        for (PendingExit& pe : owed)
            if (pe.pair.trigger == (pass == 0))
                deliverSide(*this, w, forExit(pe.pair), pe.toFirst, Phase::Exit, &gone);
}

}  // namespace pf

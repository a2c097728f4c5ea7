// Contact and trigger events: gathered from Bullet's contact manifolds after each step, one entry per
// collider pair, then delivered to both sides (the collider's object and its body's object), trigger
// events before contact events, in a stable order.
#include <algorithm>

#include "platform/physics/physics_internal.h"

namespace pf {

namespace {

enum class Phase { Enter, Stay, Exit };

Collider* live(RawHandle h) {
    return dynamic_cast<Collider*>(resolveComponent(h));
}

bool receives(const Object& o) {
    return o.activeInHierarchy() && !o.isPendingDestroy();
}

void deliverSide(World& w, RawHandle selfH, RawHandle otherH, bool trigger, Phase phase,
                 const Collision* data) {
    Collider* self = live(selfH);
    Collider* other = live(otherH);
    if (!self || !other) return;
    std::vector<RawHandle> targets{self->object().handle()};
    if (Rigidbody* rb = self->attachedRigidbody())
        if (&rb->object() != &self->object()) targets.push_back(rb->object().handle());
    for (RawHandle th : targets) {
        Object* o = resolveObject(th);
        if (!o || !receives(*o)) continue;
        for (size_t i = 0; i < o->components().size(); ++i) {
            Component* c = o->components()[i].get();
            other = live(otherH);
            if (!other || !resolveComponent(c->handle())) continue;
            const char* name = trigger ? (phase == Phase::Enter  ? "onTriggerEnter"
                                          : phase == Phase::Stay ? "onTriggerStay"
                                                                 : "onTriggerExit")
                                       : (phase == Phase::Enter  ? "onCollisionEnter"
                                          : phase == Phase::Stay ? "onCollisionStay"
                                                                 : "onCollisionExit");
            w.guarded(*c, name, [&] {
                if (trigger) {
                    if (phase == Phase::Enter)
                        c->onTriggerEnter(*other);
                    else if (phase == Phase::Stay)
                        c->onTriggerStay(*other);
                    else
                        c->onTriggerExit(*other);
                } else {
                    static const Collision empty;
                    const Collision& col = data ? *data : empty;
                    if (phase == Phase::Enter)
                        c->onCollisionEnter(col);
                    else if (phase == Phase::Stay)
                        c->onCollisionStay(col);
                    else
                        c->onCollisionExit(col);
                }
            });
            if (!receives(*o)) break;
        }
    }
}

Vec3 bodyVelocity(const Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    return rb && !rb->isKinematic ? rb->velocity : Vec3{};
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
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > 0.01f) continue;
            ColRec* a = im.colliderOf(o0, (o0->getUserIndex3() & kBitCompound) ? pt.m_index0 : -1);
            ColRec* b = im.colliderOf(o1, (o1->getUserIndex3() & kBitCompound) ? pt.m_index1 : -1);
            if (!a || !b || a == b) continue;
            Collider& ca = *a->collider;
            Collider& cb = *b->collider;
            Rigidbody* ra = ca.attachedRigidbody();
            Rigidbody* rb = cb.attachedRigidbody();
            if (ra && ra == rb) continue;  // parts of one body never meet
            bool trigger = ca.isTrigger || cb.isTrigger;
            if (trigger ? !(ra || rb) : !((ra && !ra->isKinematic) || (rb && !rb->isKinematic))) continue;
            if (!receives(ca.object()) || !receives(cb.object())) continue;
            bool swap = b->seq < a->seq;
            ColRec* first = swap ? b : a;
            ColRec* second = swap ? a : b;
            auto key = std::make_pair(first->seq, second->seq);
            auto [it, fresh] = now.try_emplace(key);
            PairState& ps = it->second;
            if (fresh) {
                ps.ha = first->handle;
                ps.hb = second->handle;
                ps.trigger = trigger;
                for (int side = 0; side < 2; ++side) {
                    Collider& self = side == 0 ? *first->collider : *second->collider;
                    Collider& other = side == 0 ? *second->collider : *first->collider;
                    Collision& c = side == 0 ? ps.forA : ps.forB;
                    c.collider = Ref<Collider>(&other);
                    c.thisCollider = Ref<Collider>(&self);
                    c.rigidbody = Ref<Rigidbody>(other.attachedRigidbody());
                    c.transform = Ref<Transform>(&other.hitObject().transform());
                    c.relativeVelocity = bodyVelocity(other) - bodyVelocity(self);
                }
            }
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0.
            Vec3 n0 = fromBt(pt.m_normalWorldOnB);
            Vec3 p = (fromBt(pt.getPositionWorldOnA()) + fromBt(pt.getPositionWorldOnB())) * 0.5f;
            Vec3 impulse = n0 * pt.getAppliedImpulse();
            bool firstIs0 = first == a;
            Vec3 nFirst = firstIs0 ? n0 : -n0;
            ps.forA.contacts.push_back({p, nFirst, pt.getDistance(), Ref<Collider>(first->collider),
                                        Ref<Collider>(second->collider)});
            ps.forB.contacts.push_back({p, -nFirst, pt.getDistance(), Ref<Collider>(second->collider),
                                        Ref<Collider>(first->collider)});
            ps.forA.impulse += firstIs0 ? impulse : -impulse;
            ps.forB.impulse += firstIs0 ? -impulse : impulse;
        }
    }

    struct Event {
        PairState state;
        Phase phase;
        bool toA, toB;
    };
    std::vector<Event> events;
    for (auto& pe : im.pendingExits)
        events.push_back({pe.first, Phase::Exit, pe.second.first, pe.second.second});
    im.pendingExits.clear();
    for (auto& [key, ps] : im.pairs)
        if (!now.count(key)) events.push_back({ps, Phase::Exit, true, true});
    for (auto& [key, ps] : now) {
        auto prev = im.pairs.find(key);
        if (prev != im.pairs.end() && prev->second.trigger != ps.trigger)
            events.push_back({prev->second, Phase::Exit, true, true});
        bool stay = prev != im.pairs.end() && prev->second.trigger == ps.trigger;
        events.push_back({ps, stay ? Phase::Stay : Phase::Enter, true, true});
    }
    im.pairs = std::move(now);

    for (int pass = 0; pass < 2; ++pass) {
        bool trig = pass == 0;
        for (Event& e : events) {
            if (e.state.trigger != trig) continue;
            if (e.toA) deliverSide(*world_, e.state.ha, e.state.hb, trig, e.phase, &e.state.forA);
            if (e.toB) deliverSide(*world_, e.state.hb, e.state.ha, trig, e.phase, &e.state.forB);
        }
    }
}

}  // namespace pf

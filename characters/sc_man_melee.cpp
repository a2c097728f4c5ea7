// Fights: the melee queue, the fight block that plays it and the kick that resolves a hit.
#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace city {

namespace {

// Plays queued kicks and works out what they strike. Fight takes the presses and puts the person
// into the fight state; fightBlock then turns him, shows the front kick to the animator and calls
// Kick once in the middle of the clip. kick_hit is what keeps it to one strike, and it is cleared
// together with the queue when the clip is past 0.6. FightFalse ends the fight from outside, for
// example when a jump or a fall begins.
const pf::AnimParam& kickParam() {
    static const pf::AnimParam p("kick");
    return p;
}

}  // namespace

void sc_man::Fight(int kickNumber, float yaw) {
    if (can_doing != 0) return;
    other_doing = true;
    run = false;
    if (auto* a = animator.get()) a->setInt("doing", 1);
    rotation_y = yaw;
    doing = doing_state::kFight;
    // Presses during a kick queue up to two more.
    if (kick.size() < 3) kick.push_back(kickNumber);
}

void sc_man::fightBlock() {
    RotateTo(rotation_y);
    if (kick.empty()) return;
    isKick = true;
    pf::Animator* a = animator.get();
    if (a) a->setInt(kickParam(), kick.front());
    const float t = anim_state.normalizedTime;
    if (!kick_hit && t > 0.5f && t < 0.55f) Kick();
    // Kick can end in Damage to this very person, so the queue is tested again before front is
    // read; front on an empty queue is undefined.
    if (kick.empty()) return;
    if (t > 0.6f && anim_state.isName("kick_" + std::to_string(kick.front()))) {
        kick_hit = false;
        kick.clear();
        isKick = false;
        if (a) a->setInt(kickParam(), 0);
    }
}

void sc_man::FightFalse() {
    Move();
    kick.clear();
    if (auto* a = animator.get()) a->setInt(kickParam(), 0);
}

void sc_man::Kick() {
    if (kick.empty()) return;
    auto* physics = pf::PhysicsWorld::of(world());
    if (!physics) return;
    // Two rays from 1 m above the feet, each about 11 degrees off straight ahead and 1.5 m long.
    // The second is cast when the first finds nothing.
    const pf::Vec3 origin = transform().position() + pf::Vec3{0, 1, 0};
    auto h = physics->raycast(origin, transform().transformDirection({0.2f, 0, 1}), 1.5f);
    if (!h) h = physics->raycast(origin, transform().transformDirection({-0.2f, 0, 1}), 1.5f);
    if (!h) {
        // A miss uses up the kick as well; otherwise the rest of the window would keep casting.
        kick_hit = true;
        return;
    }
    const pf::Vec3 forward = transform().forward();
    pf::Object* target = h->transform ? &h->transform->object() : nullptr;
    sc_man* victim = target ? target->getComponent<sc_man>() : nullptr;
    if (victim && victim != this) {
        if (victim->cop) Danger();
        pf::logDebug("damage from kick 1");
        // The force equals the limit in Damage, which throws only above it, so a kick does not
        // knock a survivor down.
        victim->Damage(world().random().range(20, 30), 60000, forward, h->point, &object());
    } else if (pf::Rigidbody* rb = h->rigidbody.get()) {
        rb->addForce(forward * 20000);
    } else if (target) {
        if (auto* rootBody = target->transform().root().object().getComponent<pf::Rigidbody>())
            rootBody->addForce(forward * 20000);
    }

    int sound = 6;
    pf::Collider* collider = h->collider.get();
    if (collider && collider->object().name() != "Terrain") {
        const std::string m = collider->materialName();
        if (m == "Metal (Instance)") {
            sound = 5;
        } else if (m == "Wood (Instance)") {
            sound = 7;
        } else if (m == "man (Instance)") {
            sound = world().random().range(0, 4);
        } else {
            // A kick at a hard wall hurts the foot.
            pf::logDebug("damage from kick 2");
            // With no attacker given, an earlier killer stays on record.
            Damage(world().random().range(5, 10), 0, pf::Vec3::zero(), pf::Vec3::zero(), nullptr);
        }
    }
    sc_game* hub = game_sc.get();
    auto* audio = pf::AudioSystem::of(world());
    if (hub && audio)
        if (pf::AudioClipRef* clip = at(hub->sound_kick, sound, "sc_game.sound_kick"); clip && *clip)
            audio->playClipAtPoint(*clip, transform().position(), 0.5f);
    kick_hit = true;
}

}  // namespace city

/*
 * Subtracts each hit from a prop's health and, at zero or below, plays the death sound where the
 * prop stands, hides the intact model and shows the broken one.
 */
#include "weapons/sc_object_death.h"

#include "platform/audio/audio_system.h"

namespace city {

void sc_object_death::reflect(pf::TypeBuilder<sc_object_death>& t) {
    t.PF_FIELD(health).PF_FIELD(object).PF_FIELD(object_death).PF_FIELD(sound_death).PF_OP(Damage);
}

void sc_object_death::Damage(int power) {
    health -= power;
    // Exactly 0 already counts as destroyed.
    if (health > 0) return;
    if (sound_death)
        if (auto* audio = pf::AudioSystem::of(world()))
            audio->playClipAtPoint(sound_death, transform().position(), 1);
    if (pf::Object* intact = object.get()) intact->setActive(false);
    if (pf::Object* broken = object_death.get()) broken->setActive(true);
}

}  // namespace city

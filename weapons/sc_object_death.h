// A destructible prop: swaps its intact model for a broken one once its health runs out.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace city {

class sc_object_death : public pf::Component {
    PF_COMPONENT(sc_object_death)
  public:
    int health = 1000;
    pf::Ref<pf::Object> object;        // the intact model
    pf::Ref<pf::Object> object_death;  // the broken model
    pf::AudioClipRef sound_death;

    static void reflect(pf::TypeBuilder<sc_object_death>& t);

    void Damage(int power);
};

}  // namespace city

// An explosion, placed by an explosive projectile or directly from a template: after 0.01 s it plays its
// sound, throws debris, damages people and vehicles within its radius with a linear falloff and pushes
// rigid bodies, then removes itself.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class sc_explosion : public pf::Component {
    PF_COMPONENT(sc_explosion)
  public:
    std::vector<pf::TemplateRef> expl_part;  // debris templates, each with a rigid body
    pf::TemplateRef smoke;                   // created once when set
    pf::TemplateRef fire;                    // fire effect, created once when set
    std::vector<pf::AudioClipRef> sound_expl;
    int part_count = 30;       // pieces of debris
    float part_scale = 0.1f;   // smallest debris scale per axis; the largest is 5 times this
    int part_mass = 50;        // smallest debris mass; masses run to twice this minus 1
    pf::Ref<pf::Object> root;  // the shooter, passed on as killer
    float radius = 10;         // metres: damage and push radius
    float destroy_timer = 3;   // seconds: shortest debris lifetime; the longest is twice this
    float power = 100;         // damage at the centre
    float force = 100;         // push factor
    float exp_power = 2000;    // push strength

    static void reflect(pf::TypeBuilder<sc_explosion>& t);

    void start() override;
    void Explosion();
};

}  // namespace city

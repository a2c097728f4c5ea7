// Water for everything that is not a boat: on a water object whose trigger collider covers the water. It
// acts on the rigid body of every collider that enters or stays in the trigger: a splash when a fast body
// falls in; while the body's centre of mass is under the surface, a gentle drift of slow bodies toward the
// water object's origin, lift that holds bodies near the surface, strong damping of fast ones, and swimming
// for people. The surface is the height of the water object's own origin, not the top of its collider.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace city {

class sc_water_physic : public pf::Component {
    PF_COMPONENT(sc_water_physic)
  public:
    // m/s^2 of lift per kilogram of the body, before the sink factor; 0.5 less within 0.8 m of the surface.
    // Above gravity a body rises until its centre of mass reaches the surface.
    float force = 1000;
    pf::AudioClipRef sound_hit;  // splash; none plays without it
    float timer = 0;             // seconds, the splash gate

    static void reflect(pf::TypeBuilder<sc_water_physic>& t);

    void onTriggerEnter(pf::Collider& other) override;
    void onTriggerStay(pf::Collider& other) override;

    // The object whose body a collider in the water moves: its own when it has a body or no parent, else
    // its root's, else its parent's, else its own. Null for a trigger.
    static pf::Object* bodyObject(pf::Collider& c);
    // Of a splash, by the falling body's mass in kilograms.
    static float splashVolume(float mass);
};

}  // namespace city

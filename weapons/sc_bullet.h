// A projectile: flies straight (dropping or homing when asked), casts one ray per frame as long as the
// step it is about to take, and on a hit plays the surface effect and deals damage (bullets), or hands
// over to an explosion or a fire patch.
#pragma once

#include "platform/physics/physics_types.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class sc_game;

class sc_bullet : public pf::Component {
    PF_COMPONENT(sc_bullet)
  public:
    pf::Ref<sc_game> game_sc;    // the hub, set by the weapon; gives the hit-effect table
    int team = 0;                // carried, read by nothing
    pf::Ref<pf::Object> root;    // the shooter's root: hits under it are ignored; the killer
    pf::Ref<pf::Object> target;  // homing target
    pf::TemplateRef explosion;   // explosion template (type 1), carrying sc_explosion
    pf::TemplateRef fire;        // fire-patch template (type 2), carrying sc_fire
    bool use_gravity = false;    // the nose drops by 10 degrees per second
    int type = 1;                // 0 bullet, 1 explosive, 2 incendiary
    float _speed = 100;          // m/s
    float power = 10;            // damage
    float force = 10;            // push
    float exp_radius = 10;       // metres: the radius handed to the explosion
    bool RPGBullet = false;      // a hit on a vehicle's root object destroys that vehicle at once

    static void reflect(pf::TypeBuilder<sc_bullet>& t);

    void start() override;
    void update() override;

    void CrieteExpl();
    void CrieteFire(const pf::RaycastHit& hit);
    void CrieteDecal(int index, const pf::RaycastHit& hit, bool decal);

  private:
    void impact(const pf::RaycastHit& hit, pf::Vec3 direction);
};

}  // namespace city

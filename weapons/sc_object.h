// A pickup: a trigger that the player on foot walks into. It gives armour, full health, a weapon or a
// parachute, plays its sound and disappears; its model spins meanwhile. Pickups stand in the scene or are
// the drop templates of the hub.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace pf {
class Collider;
}

namespace city {

// The values of sc_object::type.
namespace object_type {
inline constexpr int armor = 0;
inline constexpr int health = 1;
inline constexpr int weapon = 2;
inline constexpr int parachute = 3;
}  // namespace object_type

class sc_object : public pf::Component {
    PF_COMPONENT(sc_object)
  public:
    int type = object_type::armor;        // one of object_type
    pf::Ref<pf::Object> object;           // the visible model that spins
    std::vector<pf::AudioClipRef> sound;  // the pick-up sound of each type, indexed by `type`
    int weapon_num = 0;                   // weapon-table index given by a weapon pickup

    static void reflect(pf::TypeBuilder<sc_object>& t);

    void update() override;
    void onTriggerEnter(pf::Collider& other) override;

    // Selects weapon `num` on the weapon set of `_collision`'s object, unless it holds a real weapon and
    // `num` is a minor one (0, 40, 41).
    void TrySelectWeapon(pf::Collider& _collision, int num);
};

}  // namespace city

// Friction and bounce of a surface, shared by name. A collider reports its material as the shared name
// plus " (Instance)", which is what the game's surface tests compare.
#pragma once

#include <memory>
#include <string>

#include "platform/scene/asset_library.h"

namespace pf {

enum class FrictionCombine { Average, Minimum, Multiply, Maximum };

class PhysicMaterial : public Asset {
  public:
    static constexpr const char* kKind = "physicMaterial";
    const char* kind() const override { return kKind; }

    float dynamicFriction = 0.6f;  // 0..1
    float staticFriction = 0.6f;   // 0..1
    float bounciness = 0;          // 0..1
    FrictionCombine frictionCombine = FrictionCombine::Average;
    FrictionCombine bounceCombine = FrictionCombine::Average;

    static std::shared_ptr<PhysicMaterial> make(std::string name, float friction = 0.6f, float bounce = 0);
};

// Registers the "physicMaterial" asset kind: a JSON file {"dynamicFriction": .., "staticFriction": ..,
// "bounciness": .., "frictionCombine": "average"|"minimum"|"multiply"|"maximum", "bounceCombine": ..}.
void registerPhysicMaterialLoader();

float combineFriction(FrictionCombine mode, float a, float b);

}  // namespace pf

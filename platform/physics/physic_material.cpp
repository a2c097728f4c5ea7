/*
 * Builds surface materials from code or from JSON files and blends the friction or bounce numbers
 * of two touching surfaces. The registered loader starts from a default material, overwrites the
 * fields its file names, and hands back either a complete material or null with an error text.
 */
#include "platform/physics/physic_material.h"

#include <algorithm>

#include "platform/scene/scene_io.h"

namespace pf {

std::shared_ptr<PhysicMaterial> PhysicMaterial::make(std::string name, float friction, float bounce) {
    auto m = std::make_shared<PhysicMaterial>();
    m->setName(std::move(name));
    // One friction value fills both fields; they differ only when set separately, as the loader
    // can do.
    m->dynamicFriction = friction;
    m->staticFriction = friction;
    m->bounciness = bounce;
    return m;
}

// Each mode gives the same result with the sides swapped. For 0.2 and 0.6: average 0.4, minimum
// 0.2, multiply 0.12, maximum 0.6.
float combineFriction(FrictionCombine mode, float a, float b) {
    switch (mode) {
        case FrictionCombine::Average:
            return (a + b) * 0.5f;
        case FrictionCombine::Minimum:
            return std::min(a, b);
        case FrictionCombine::Multiply:
            return a * b;
        case FrictionCombine::Maximum:
            return std::max(a, b);
    }
    // Reached only when mode holds none of the four enumerators; b is then ignored.
    return a;
}

void registerPhysicMaterialLoader() {
    registerEnum<FrictionCombine>({{"average", FrictionCombine::Average},
                                   {"minimum", FrictionCombine::Minimum},
                                   {"multiply", FrictionCombine::Multiply},
                                   {"maximum", FrictionCombine::Maximum}});
    AssetLibrary::registerLoader(
        PhysicMaterial::kKind,
        [](const std::string& name, const std::string& file, std::string& error) -> std::shared_ptr<Asset> {
            Json doc;
            if (auto err = readJsonFile(file, doc)) {
                error = *err;
                return nullptr;
            }
            if (!doc.is_object()) {
                error = file + ": a physic material is a JSON object";
                return nullptr;
            }
            // Fields absent from the file keep these defaults, so an empty object loads as
            // friction 0.6, bounce 0, both combine modes average.
            auto m = PhysicMaterial::make(name);
            ReadCtx ctx;
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                bool ok = true;
                const std::string& k = it.key();
                if (k == "dynamicFriction")
                    ok = Codec<float>::read(it.value(), m->dynamicFriction, ctx);
                else if (k == "staticFriction")
                    ok = Codec<float>::read(it.value(), m->staticFriction, ctx);
                else if (k == "bounciness")
                    ok = Codec<float>::read(it.value(), m->bounciness, ctx);
                else if (k == "frictionCombine")
                    ok = Codec<FrictionCombine>::read(it.value(), m->frictionCombine, ctx);
                else if (k == "bounceCombine")
                    ok = Codec<FrictionCombine>::read(it.value(), m->bounceCombine, ctx);
                else
                    ok = ctx.fail("unknown field '" + k + "'");
                // An unknown key fails like an unreadable value, so a misspelt field rejects the
                // whole file; the half-filled material is dropped.
                if (!ok) {
                    error = file + ": field '" + k + "': " + ctx.error;
                    return nullptr;
                }
            }
            return m;
        });
}

}  // namespace pf

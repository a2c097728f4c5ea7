// One surface's hit effect, indexed by the surface effect index (0 default, 1 metal, 2 water, 3 wood,
// 4 man, 5 glass).
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

struct ClassDecal {
    PF_RECORD(ClassDecal)
    std::vector<pf::TemplateRef> decal;  // mark templates
    std::vector<pf::AudioClipRef> sound;
    pf::TemplateRef particle;  // hit particle template

    static void reflect(pf::RecordBuilder<ClassDecal>& r) {
        r.PF_FIELD(decal).PF_FIELD(sound).PF_FIELD(particle);
    }
};

}  // namespace city

// Plain records of the character subsystem: spawn groups of template indices and sound sets.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/object.h"

namespace city {

// A group of indices into the template registry's arrays (sc_info): group 0 feeds traffic, group 4 the
// police.
struct ClassMan {
    PF_RECORD(ClassMan)
    int type = 0;           // group kind; read by nothing
    std::vector<int> man;   // indices into sc_info.man_ob
    std::vector<int> car;   // indices into sc_info.car_ob
    std::vector<int> boat;  // indices into sc_info.boat_ob

    static void reflect(pf::RecordBuilder<ClassMan>& r) {
        r.PF_FIELD(type).PF_FIELD(man).PF_FIELD(car).PF_FIELD(boat);
    }
};

// A set of clips; a user plays one of them, chosen uniformly at random.
struct ClassSound {
    PF_RECORD(ClassSound)
    std::vector<pf::AudioClipRef> sound;

    static void reflect(pf::RecordBuilder<ClassSound>& r) { r.PF_FIELD(sound); }
};

// The voice sets of one character type, by voice number: 0 the player passes within 2 m, 1 a door opened on
// an occupied seat, 2 a witness of a death, 3 a gang member witnessing a death.
struct ClassVoice {
    PF_RECORD(ClassVoice)
    std::vector<ClassSound> voice;

    static void reflect(pf::RecordBuilder<ClassVoice>& r) { r.PF_FIELD(voice); }
};

}  // namespace city

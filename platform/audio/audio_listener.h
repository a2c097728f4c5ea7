// Where the scene is heard from. One per scene is expected; with several, the AudioSystem uses the first
// enabled one in scene order (logged once). Volume and pause are the AudioSystem's.
#pragma once

#include "platform/runtime/world.h"

namespace pf {

class AudioListener : public Component {
    PF_COMPONENT(AudioListener)
  public:
    static void reflect(TypeBuilder<AudioListener>&) {}
    void awake() override;
};

}  // namespace pf

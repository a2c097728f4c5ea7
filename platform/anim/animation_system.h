// Advances the world's enabled animators and legacy clip players in the frame's animate phase, in a stable
// order (creation order of the components, whatever the order they were enabled in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/runtime/world.h"

namespace pf {

class Animator;
class LegacyAnimation;

class AnimationSystem : public Service {
  public:
    // Adds itself to the world on first use; components call it when enabled.
    static AnimationSystem& install(World& w);
    static AnimationSystem* of(World& w) { return w.service<AnimationSystem>(); }

    // Scaled frame time: at time scale 0 nothing advances and no transition is checked.
    void animate(World& w, float dt) override;

    void add(Animator& a);
    void remove(Animator& a);
    void add(LegacyAnimation& a);
    void remove(LegacyAnimation& a);

    size_t animatorCount() const { return animators_.size(); }
    size_t legacyCount() const { return legacy_.size(); }
    // In update order.
    std::vector<Animator*> animators() const;

  private:
    struct Entry {
        uint64_t order;
        RawHandle handle;  // reads null once the component is pending destruction
    };
    static void insert(std::vector<Entry>& list, uint64_t order, RawHandle h);
    static void erase(std::vector<Entry>& list, uint64_t order);

    std::vector<Entry> animators_;
    std::vector<Entry> legacy_;
};

// Registers the animation components and the "animatorController" asset loader. Idempotent.
void registerAnimation();

}  // namespace pf

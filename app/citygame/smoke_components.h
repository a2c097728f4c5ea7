// Two small components that the headless smoke scene in tests/fixtures uses to show the frame running:
// motion by frame time, a repeating delayed call and a routine.
#pragma once

#include "platform/runtime/world.h"

namespace citygame {

class SmokeMover : public pf::Component {
    PF_COMPONENT(SmokeMover)
  public:
    pf::Vec3 velocity{0, 0, 1};  // m/s
    float travelled = 0;         // metres
    int frames = 0;

    static void reflect(pf::TypeBuilder<SmokeMover>& t) {
        t.PF_FIELD(velocity).PF_FIELD(travelled).PF_FIELD(frames);
    }
    void update() override;
};

class SmokeTicker : public pf::Component {
    PF_COMPONENT(SmokeTicker)
  public:
    float interval = 0.5f;  // seconds
    int ticks = 0;
    int routineSteps = 0;
    pf::Ref<pf::Object> target;

    static void reflect(pf::TypeBuilder<SmokeTicker>& t) {
        t.PF_FIELD(interval).PF_FIELD(ticks).PF_FIELD(routineSteps).PF_FIELD(target).PF_OP(Tick);
    }
    void start() override;
    void Tick();

  private:
    pf::Routine steps();
};

void registerSmokeComponents();

}  // namespace citygame

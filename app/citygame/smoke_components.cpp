/*
 * One component moves its object by velocity times frame time, while the other runs a repeating
 * call and an endless routine side by side.
 */
#include "app/citygame/smoke_components.h"

namespace citygame {

void SmokeMover::update() {
    pf::Vec3 step = velocity * world().time().deltaTime;
    transform().setPosition(transform().position() + step);
    travelled += step.length();
    ++frames;
}

void SmokeTicker::start() {
    invokeRepeating("Tick", interval, interval);
    startRoutine(steps(), "steps");
}

void SmokeTicker::Tick() {
    ++ticks;
    // Odd counts switch the target off, so the first tick hides it.
    if (target) target->setActive(ticks % 2 == 0);
}

pf::Routine SmokeTicker::steps() {
    for (;;) {
        ++routineSteps;
        co_await pf::waitSeconds(1.0);
    }
}

void registerSmokeComponents() {
    pf::registerComponent<SmokeMover>();
    pf::registerComponent<SmokeTicker>();
}

}  // namespace citygame

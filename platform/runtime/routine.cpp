/*
 * Suspends a coroutine by recording in its RoutineState what it waits for, with the frame count at
 * that moment.
 */
#include "platform/runtime/routine.h"

#include "platform/runtime/world.h"

namespace pf {

bool RoutineHandle::isDone() const {
    return !s_ || s_->done;
}

// Returning false resumes the awaiting routine at once instead of suspending it.
bool Routine::await_suspend(Handle awaiting) {
    RoutineState* parent = awaiting.promise().state;
    if (!parent || !parent->world) return false;
    Component* owner = parent->owner.get();
    if (!owner) return false;
    RoutineHandle child = parent->world->startRoutine(*owner, std::move(*this));
    // The child's first segment has already run; if that finished it, there is no end left to wait
    // for.
    if (child.isDone()) return false;
    parent->wait = WaitKind::Routine;
    parent->waitRoutine = child.state();
    parent->waitFrame = parent->world->time().frameCount;
    return true;
}

void RoutineHandle::await_suspend(Routine::Handle awaiting) {
    RoutineState* st = awaiting.promise().state;
    if (!st || !st->world) return;
    st->wait = WaitKind::Routine;
    st->waitRoutine = s_;
    st->waitFrame = st->world->time().frameCount;
}

void RoutineWait::await_suspend(Routine::Handle h) {
    RoutineState* st = h.promise().state;
    if (!st || !st->world) return;
    const Time& t = st->world->time();
    st->wait = kind;
    st->waitFrame = t.frameCount;
    st->waitFixed = t.fixedStepCount;
    st->predicate = predicate;
    st->waitAsync = async;
    // The deadline is absolute and each kind uses its own clock: waiting 0.5 at game time 12
    // stores 12.5.
    if (kind == WaitKind::Seconds) st->waitUntil = t.time + seconds;
    if (kind == WaitKind::RealSeconds) st->waitUntil = t.realtimeSinceStartup + seconds;
}

}  // namespace pf

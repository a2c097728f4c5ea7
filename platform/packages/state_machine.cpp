#include "platform/packages/state_machine.h"

#include "platform/runtime/world.h"

namespace pf {

void StateMachine::reflect(TypeBuilder<StateMachine>& t) {
    t.PF_OP(SuperUpdate);
}

void StateMachine::addState(int state, StateCallbacks callbacks) {
    states_[state] = callbacks;
}

void StateMachine::run(int state, Callback StateCallbacks::*which) {
    auto it = states_.find(state);
    if (it == states_.end()) return;
    if (Callback fn = it->second.*which) (this->*fn)();
}

void StateMachine::setCurrentState(int state) {
    if (entered_ && state == current_) return;
    if (entered_) {
        run(current_, &StateCallbacks::exit);
        previous_ = current_;
    } else {
        previous_ = state;
    }
    current_ = state;
    entered_ = true;
    timeEntered_ = world().time().time;
    run(current_, &StateCallbacks::enter);
}

void StateMachine::start() {
    if (!entered_) setCurrentState(current_);
}

void StateMachine::SuperUpdate() {
    // Messages reach a machine that has not started (one disabled since its creation): it still enters
    // its state before the first update of that state.
    if (!entered_) setCurrentState(current_);
    EarlyGlobalSuperUpdate();
    run(current_, &StateCallbacks::superUpdate);
    LateGlobalSuperUpdate();
}

}  // namespace pf

// A base for components run as a machine of states. Each derived machine registers, per value of its own
// state enumeration, up to three member callbacks: enter, update and exit (e.g. Idle_EnterState,
// Idle_SuperUpdate, Idle_ExitState); a callback left out does nothing. The per-frame dispatch answers the
// message "SuperUpdate" (a character controller sends it to its own object once per frame):
// EarlyGlobalSuperUpdate, the current state's update, then LateGlobalSuperUpdate.
//
// A derived machine registers with `t.base<StateMachine>()` so that it answers "SuperUpdate".
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>

#include "platform/runtime/object.h"

namespace pf {

class StateMachine : public Component {
    PF_COMPONENT(StateMachine)
  public:
    static void reflect(TypeBuilder<StateMachine>& t);

    // Leaves the current state (its exit runs) and enters `state` (its enter runs). Setting the state the
    // machine is already in does nothing; the first state entered runs only its enter.
    void setCurrentState(int state);
    template <class E>
    requires std::is_enum_v<E>
    void setCurrentState(E state) { setCurrentState(static_cast<int>(state)); }
    int currentState() const { return current_; }
    // The state left by the last change (the current one until a change happens).
    int previousState() const { return previous_; }
    // Game time, seconds, at which the current state was entered.
    double timeEnteredState() const { return timeEntered_; }

    // Enters the current state (the enumeration's first value unless set before) when nothing has been
    // entered yet. A machine overriding start() calls this or setCurrentState itself.
    void start() override;
    // The per-frame dispatch, by the message "SuperUpdate".
    void SuperUpdate();

  protected:
    virtual void EarlyGlobalSuperUpdate() {}
    virtual void LateGlobalSuperUpdate() {}

    using Callback = void (StateMachine::*)();
    struct StateCallbacks {
        Callback enter = nullptr;
        Callback superUpdate = nullptr;
        Callback exit = nullptr;

        StateCallbacks() = default;
        // Member functions of the derived machine, or nullptr for "nothing": {&T::A_EnterState, nullptr,
        // ...}.
        template <class A, class B = std::nullptr_t, class C = std::nullptr_t>
        StateCallbacks(A onEnter, B onUpdate = nullptr, C onExit = nullptr)
            : enter(cast(onEnter)), superUpdate(cast(onUpdate)), exit(cast(onExit)) {}

      private:
        static Callback cast(std::nullptr_t) { return nullptr; }
        template <class T>
        static Callback cast(void (T::*fn)()) {
            static_assert(std::is_base_of_v<StateMachine, T>, "state callbacks are members of the machine");
            return static_cast<Callback>(fn);
        }
    };

    // Registers (or replaces) the callbacks of one state; usually from the derived constructor.
    void addState(int state, StateCallbacks callbacks);
    template <class E>
    requires std::is_enum_v<E>
    void addState(E state, StateCallbacks callbacks) { addState(static_cast<int>(state), callbacks); }

  private:
    void run(int state, Callback StateCallbacks::*which);

    std::unordered_map<int, StateCallbacks> states_;
    int current_ = 0;
    int previous_ = 0;
    double timeEntered_ = 0;
    bool entered_ = false;
};

}  // namespace pf

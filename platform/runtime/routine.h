// Routines: C++20 coroutines owned by a component. Starting one runs its first segment at once, up to its
// first wait; the world resumes it later in the frame phase its wait names.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/runtime/ref.h"
#include "platform/runtime/value.h"

namespace pf {

class World;
struct RoutineState;

// Something a routine can wait on that completes on its own (a scene load, a web request).
class AsyncOperation {
  public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    virtual float progress() const { return isDone() ? 1.f : 0.f; }
};

enum class WaitKind : uint8_t {
    None,         // runnable (first segment or a nested start)
    NextFrame,    // the next frame's routine phase
    Seconds,      // scaled game time
    RealSeconds,  // real time: the wall clock, not capped
    FixedStep,    // after the next physics step
    EndOfFrame,   // the end of this frame
    Until,        // a predicate, tested each frame
    Routine,      // another routine's end
    Async,        // an asynchronous operation's completion
};

class Routine {
  public:
    struct promise_type {
        RoutineState* state = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        std::exception_ptr error;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

    // Awaiting a routine starts it under the same owner and waits for its end.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle awaiting);
    void await_resume() const noexcept {}

  private:
    Handle h_;
};

// Names one run of a routine; stays valid (reads as done) after the run ends.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : s_(std::move(s)) {}
    bool isDone() const;
    bool valid() const { return static_cast<bool>(s_); }
    const std::shared_ptr<RoutineState>& state() const { return s_; }

    bool await_ready() const noexcept { return !s_ || isDone(); }
    void await_suspend(Routine::Handle awaiting);
    void await_resume() const noexcept {}

  private:
    std::shared_ptr<RoutineState> s_;
};

struct RoutineState {
    Routine::Handle handle;
    World* world = nullptr;
    Ref<Component> owner;
    RawHandle ownerObject;
    OpId name = 0;
    bool named = false;
    uint64_t order = 0;  // start order: resumes are first-in first-out by start
    bool done = false;
    bool running = false;
    bool stopRequested = false;

    WaitKind wait = WaitKind::None;
    uint64_t waitFrame = 0;  // the frame count when it suspended
    uint64_t waitFixed = 0;  // the fixed-step count when it suspended
    double waitUntil = 0;    // game or real time for second waits
    std::function<bool()> predicate;
    std::shared_ptr<RoutineState> waitRoutine;
    std::shared_ptr<AsyncOperation> waitAsync;
};

// Awaitables. Use inside a Routine: `co_await pf::waitSeconds(0.5f);`
struct RoutineWait {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    std::shared_ptr<AsyncOperation> async;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

inline RoutineWait nextFrame() {
    return {WaitKind::NextFrame};
}
// Zero or less resumes in the next frame.
inline RoutineWait waitSeconds(double s) {
    return {WaitKind::Seconds, s};
}
inline RoutineWait waitRealSeconds(double s) {
    return {WaitKind::RealSeconds, s};
}
inline RoutineWait waitFixedStep() {
    return {WaitKind::FixedStep};
}
inline RoutineWait waitEndOfFrame() {
    return {WaitKind::EndOfFrame};
}
inline RoutineWait waitUntil(std::function<bool()> p) {
    return {WaitKind::Until, 0, std::move(p)};
}
inline RoutineWait waitWhile(std::function<bool()> p) {
    return {WaitKind::Until, 0, [p = std::move(p)] { return !p(); }};
}
inline RoutineWait waitFor(std::shared_ptr<AsyncOperation> op) {
    return {WaitKind::Async, 0, {}, std::move(op)};
}

}  // namespace pf

// One running game world: its objects, the frame, delayed calls, routines, time and random. Several worlds
// may exist in one process (one per test).
//
// Sections: services (backends hooked into the frame); objects (create, commit, destroy, find); delayed
// calls; routines; the frame; scene support.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/runtime/object.h"
#include "platform/runtime/random.h"
#include "platform/runtime/routine.h"
#include "platform/runtime/time.h"

namespace pf {

// A backend or subsystem that takes part in the frame (physics, animation, render, GUI, scenes).
class Service {
  public:
    virtual ~Service() = default;
    virtual void pollInput(World&) {}
    // After the fixed updates of each step: wheels, the physics step, trigger and contact events.
    virtual void fixedStep(World&, float dt) {}
    virtual void animate(World&, float dt) {}
    virtual void render(World&) {}
    virtual void beginGui(World&) {}
    virtual void endGui(World&) {}
    // After pending destruction; the scene manager loads a requested scene here.
    virtual void endFrame(World&) {}
    // An object (with its descendants) or a component was asked to be destroyed.
    virtual void destroyRequested(World&, Object&) {}
    virtual void componentRemoved(World&, Component&) {}
    // An object's active-in-hierarchy state flipped.
    virtual void activeChanged(World&, Object&) {}
};

class World {
  public:
    explicit World(uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    Prefs& prefs() { return *prefs_; }
    // The world does not own an outside store; null returns to a memory-only one.
    void setPrefs(Prefs* p);

    // The world whose frame, scene load or instantiate is running on this thread; null outside them. For
    // static facades called from game code that holds no world. Nested runs restore the outer world.
    static World* current();
    class CurrentScope {
      public:
        explicit CurrentScope(World& w);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

      private:
        World* previous_;
    };

    // ---- services ----
    // A service may be added from inside another's hook (a component installing it on first use during a
    // scene load): the frame walks the list by index.
    template <class T>
    T* addService(std::unique_ptr<T> s) {
        T* raw = s.get();
        services_.push_back(std::move(s));
        return raw;
    }
    template <class T>
    T* service() const {
        for (auto& s : services_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // ---- objects ----
    // A new, active, empty object in the scene (under `parent` when given, local pose zero).
    Object* createObject(std::string name, Transform* parent = nullptr);
    // Deferred: handles read null at once; hooks run and memory is freed at the end of the frame.
    void destroy(Object* o, double delaySeconds = 0);
    void destroy(Component* c, double delaySeconds = 0);
    // For edit-time code: hooks run and the object is gone before the call returns.
    void destroyImmediate(Object* o);
    void destroyImmediate(Component* c);
    void keepAcrossLoads(Object* o);

    // Active objects only; the first in hierarchy pre-order wins. "a/b" finds a, then its child b.
    Object* find(std::string_view name) const;
    Object* findIncludingInactive(std::string_view name) const;
    Object* findWithTag(std::string_view tag) const;
    std::vector<Object*> findAllWithTag(std::string_view tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (Object* o : preOrder(includeInactive))
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Object* o : preOrder(includeInactive))
            for (T* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }
    std::vector<Object*> rootObjects() const;
    std::vector<Object*> preOrder(bool includeInactive) const;
    size_t objectCount() const { return owned_.size(); }
    // Bumped by every transform, layer or hierarchy write; lets the physics skip a sync when nothing moved.
    uint64_t transformVersion() const { return transformVersion_; }

    // A message to an object by handle; a missing or inactive object is a silent no-op.
    bool send(const Ref<Object>& target, Op op, const Value& arg = {}, bool requireReceiver = false);

    // ---- delayed calls (scaled game time) ----
    // With a repeat (s), fires every repeat after the first due time; a repeat of 0 or less once per pass.
    void invoke(Component& c, Op op, double delaySeconds, std::optional<double> repeatSeconds = std::nullopt);
    // A call aimed at a missing component schedules nothing (logged).
    void invoke(const Ref<Component>& target, Op op, double delaySeconds);
    void cancelInvoke(const Component& c, std::optional<OpId> op = std::nullopt);
    bool isInvoking(const Component& c, std::optional<OpId> op = std::nullopt) const;
    size_t pendingInvokeCount() const { return timers_.size() + parkedTimers_.size(); }

    // ---- routines ----
    RoutineHandle startRoutine(Component& owner, Routine r, std::string_view name = {});
    RoutineHandle startRoutineByName(Component& owner, std::string_view name, const Value& arg = {});
    void stopRoutine(const RoutineHandle& h);
    void stopRoutines(const Component& owner, std::optional<OpId> name = std::nullopt);
    size_t liveRoutineCount() const;

    // ---- the frame ----
    void frame(float dt);
    // Runs a callback with error containment: a null reference or error ends only that callback.
    // The same for an operation called by name; the name is looked up only when something goes wrong.
    template <class F>
    void guarded(Component& c, OpId op, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportCallbackError(c, opName(op).c_str(), e.what());
        } catch (...) {
            reportCallbackError(c, opName(op).c_str(), "unknown error");
        }
    }
    template <class F>
    void guarded(Component& c, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportCallbackError(c, what, e.what());
        } catch (...) {
            reportCallbackError(c, what, "unknown error");
        }
    }
    // Test option: breaks ties between equal priorities in a seeded shuffled order.
    void setShuffleEqualPriorities(std::optional<uint64_t> seed);
    void quit();  // application quit hooks
    bool quitRequested() const { return quitRequested_; }
    void requestQuit() { quitRequested_ = true; }
    // Developer keys and editor commands run only with this on.
    bool developerMode = false;

    // ---- scene support (used by the scene layer) ----
    // An object outside the scene: no hooks, not found; commit() makes a hierarchy live.
    Object* newStagingObject(std::string name);
    Component* addStagingComponent(Object& o, const TypeInfo& t);
    // Makes staging hierarchies part of the scene: creation hooks of all, then enable hooks.
    void commit(const std::vector<Object*>& roots);
    // Frees a staging hierarchy that failed to load (no hooks ran).
    void discardStaging(Object* root);
    // Destroys every object not kept across loads, in reverse creation order, running their hooks now.
    void unloadScene();
    void addSceneUnloadListener(const void* key, std::function<void()> fn);
    void removeSceneUnloadListener(const void* key);
    void markSceneLoaded() { time_.sceneLoadTime = time_.time; }

  private:
    friend class Object;
    friend class Transform;
    friend class Component;
    friend class Routine;
    friend class RoutineHandle;
    friend struct RoutineWait;

    struct TimerEntry {
        double due;
        uint64_t seq;
        RawHandle target;
        OpId op;
        bool repeating;
        double repeat;  // s between repetitions
        bool cancelled;
        bool nextPass;  // scheduled while the timer phase ran: waits for the next pass
    };
    struct DelayedDestroy {
        double due;
        uint64_t seq;
        RawHandle target;
        bool isComponent;
    };
    enum class Phase { Fixed, Update, Late, Gui };

    Object* allocObject(std::string name);
    void freeObject(Object* o);
    void assignOrder(Component& c);
    void onActivated(const std::vector<Object*>& flipped);
    void onDeactivated(const std::vector<Object*>& flipped);
    void setActiveImpl(Object& o, bool active);
    void setEnabledImpl(Component& c, bool enabled);
    void queueStart(Component& c);
    void flushStarts();
    void mergeIncoming();
    void runPhase(Phase p);
    void fireTimers();
    void resumeRoutines(WaitKind kind);
    void resumeRoutine(const std::shared_ptr<RoutineState>& st);
    void finishRoutine(RoutineState& st);
    void stopRoutinesOfObject(const Object& o);
    void stopState(RoutineState& st);
    void markPending(Object& o);
    void processDestroys();
    void runEndHooks(Object& root);
    void removeComponentNow(Component& c);
    void dropFromOrder(const std::unordered_set<const Component*>& dead);
    void reportCallbackError(Component& c, const char* what, const char* message);
    uint64_t sortKey(const Component& c) const;
    bool before(const Component* a, const Component* b) const;

    Time time_;
    Random random_;
    Input input_;
    std::unique_ptr<Prefs> ownPrefs_;
    Prefs* prefs_ = nullptr;
    std::vector<std::unique_ptr<Service>> services_;

    std::vector<std::unique_ptr<Object>> owned_;  // every allocated object (staging included)
    std::vector<Object*> roots_;                  // committed root objects in order
    uint64_t nextObjectSeq_ = 1;
    uint64_t nextComponentSeq_ = 1;

    std::vector<Component*> order_;     // frame order: (priority, scene order)
    std::vector<Component*> incoming_;  // joins order_ at the next phase
    bool orderHasHoles_ = false;
    std::vector<RawHandle> pendingStarts_;
    std::optional<uint64_t> shuffleSeed_;

    std::vector<TimerEntry> timers_;        // min-heap on (due, seq)
    std::vector<TimerEntry> parkedTimers_;  // held back during the timer phase for the next pass
    bool firingTimers_ = false;
    uint64_t timerSeq_ = 0;
    std::vector<DelayedDestroy> delayedDestroys_;
    uint64_t destroySeq_ = 0;

    std::vector<std::shared_ptr<RoutineState>> routines_;  // start order
    uint64_t routineSeq_ = 0;

    std::vector<Object*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
    double fixedAccumulator_ = 0;
    bool quitRequested_ = false;
    uint64_t transformVersion_ = 0;
    bool quitDone_ = false;
    std::vector<std::pair<const void*, std::function<void()>>> unloadListeners_;
};

}  // namespace pf

/*
 * Takes objects and their components through their life and through each frame. commit numbers a
 * new tree and runs its creation and enable hooks, flushStarts later runs the start hooks, and
 * runPhase then calls started components in the order kept in order_. frame drives the clocks,
 * phases, routines and delayed calls in a fixed sequence. An ordinary destroy of a committed
 * object marks it and invalidates its handles; processDestroys later runs the end hooks and frees
 * the memory. Hooks may create or destroy objects, so the loops that call them work on handles,
 * indexes or lists set aside.
 */
#include "platform/runtime/world.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {
bool timerLater(const auto& a, const auto& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;  // std heap is a max-heap: invert for earliest
}
// Each step can be undone (a shift-xor, a multiply by an odd constant), so distinct inputs give
// distinct outputs and shuffled components of equal priority do not tie.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}
// "Routine <name> of <type> on '<object>'", for error lines.
std::string routineWho(const RoutineState& st) {
    Component* c = st.owner.get();
    return "Routine " + (st.named ? opName(st.name) : std::string("(unnamed)")) + " of " +
           (c ? c->typeInfo().name + " on '" + c->object().name() + "'"
              : std::string("a destroyed component"));
}

thread_local World* tCurrentWorld = nullptr;  // one per thread: worlds on other threads stay apart
}  // namespace

World* World::current() {
    return tCurrentWorld;
}

World::CurrentScope::CurrentScope(World& w) : previous_(tCurrentWorld) {
    tCurrentWorld = &w;
}

World::CurrentScope::~CurrentScope() {
    tCurrentWorld = previous_;
}

// prefs_ points at the world's own memory-only store from the start, and setPrefs returns to it on
// null, so frame and quit need no null check. A store passed in is not owned and must outlive its
// use here.
World::World(uint64_t seed) : random_(seed), ownPrefs_(Prefs::memoryOnly()) {
    prefs_ = ownPrefs_.get();
}

World::~World() {
    // Teardown runs the hooks like an unload of everything, kept objects included.
    for (Object* o : roots_) o->keepOnLoad_ = false;
    unloadScene();
    // Finished routines gave up their handle in finishRoutine. Those still suspended are destroyed
    // here, because dropping a coroutine handle does not free its frame.
    for (auto& st : routines_)
        if (st->handle) {
            st->handle.destroy();
            st->handle = {};
        }
    routines_.clear();
    while (!owned_.empty()) freeObject(owned_.back().get());
}

void World::setPrefs(Prefs* p) {
    prefs_ = p ? p : ownPrefs_.get();
}

// ---- objects ----

Object* World::allocObject(std::string name) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object* o = obj.get();
    o->handle_ = HandleTable::allocate(HandleKind::Object, o);
    o->ownedIndex_ = owned_.size();
    owned_.push_back(std::move(obj));
    return o;
}

// Runs no hooks. For a committed object processDestroys has by then run the end hooks and dropped
// the components from order_ and incoming_, whose plain pointers would otherwise dangle.
void World::freeObject(Object* o) {
    for (auto& c : o->components_) {
        HandleTable::release(c->handle_);
        for (size_t si = 0; si < services_.size(); ++si) services_[si]->componentRemoved(*this, *c);
    }
    HandleTable::release(o->handle_);
    // Swap-remove by the kept index: freeing stays O(1) however many objects there are.
    size_t i = o->ownedIndex_;
    // With five objects, freeing index 1 moves the one at index 4 into slot 1, sets its
    // ownedIndex_ to 1 and drops the last slot. The freed object lives in keep until the block
    // ends, so its destructor runs when owned_ is consistent again.
    if (i < owned_.size() && owned_[i].get() == o) {
        std::unique_ptr<Object> keep = std::move(owned_[i]);
        if (i + 1 != owned_.size()) {
            owned_[i] = std::move(owned_.back());
            owned_[i]->ownedIndex_ = i;
        }
        owned_.pop_back();
    }
}

// Slots in order_ become null instead of being erased, because a component may be destroyed from
// inside runPhase, which walks order_ by index: erasing would shift the rest and skip one.
// mergeIncoming closes the holes later.
void World::dropFromOrder(const std::unordered_set<const Component*>& dead) {
    if (dead.empty()) return;
    for (auto& p : order_)
        if (p && dead.count(p)) {
            p = nullptr;
            orderHasHoles_ = true;
        }
    std::erase_if(incoming_, [&](Component* c) { return dead.count(c) > 0; });
}

Object* World::newStagingObject(std::string name) {
    return allocObject(std::move(name));
}

Component* World::addStagingComponent(Object& o, const TypeInfo& t) {
    if (!t.create) {
        logError("Component type " + t.name + " cannot be created");
        return nullptr;
    }
    auto comp = t.create();
    Component* c = comp.get();
    c->object_ = &o;
    c->type_ = &t;
    c->handle_ = HandleTable::allocate(HandleKind::Component, c);
    o.components_.push_back(std::move(comp));
    return c;
}

// Drops a tree that was not committed, so no end hooks are due. The objects are listed before the
// first is freed, as the walk still needs their transforms.
void World::discardStaging(Object* root) {
    if (!root || root->committed_) return;
    std::vector<Object*> all;
    root->forEachInHierarchy([&](Object& o) { all.push_back(&o); });
    root->transform_.detachFromParent();
    for (Object* o : all) freeObject(o);
}

// seq_ grows with each component and decides the order among equal priorities. Newcomers wait in
// incoming_ until the next mergeIncoming sorts them into order_.
void World::assignOrder(Component& c) {
    c.seq_ = nextComponentSeq_++;
    incoming_.push_back(&c);
}

Object* World::createObject(std::string name, Transform* parent) {
    Object* o = allocObject(std::move(name));
    if (parent) {
        o->transform_.parent_ = parent;
        parent->children_.push_back(&o->transform_);
        o->activeInHierarchy_ = parent->object().activeInHierarchy_;
    }
    commit({o});
    return o;
}

// Flags and numbers of the whole set are settled before the first hook runs. The active flag is
// read from the parent's, which relies on the walk reaching a parent before its children. Null and
// already committed roots are skipped, so listing a root twice runs nothing twice.
void World::commit(const std::vector<Object*>& roots) {
    CurrentScope scope(*this);  // creation hooks of a scene load or an instantiate
    std::vector<Object*> all;
    for (Object* r : roots) {
        if (!r || r->committed_) continue;
        if (!r->transform_.parent_) roots_.push_back(r);
        r->forEachInHierarchy([&](Object& o) {
            o.committed_ = true;
            o.createSeq_ = nextObjectSeq_++;
            Transform* p = o.transform_.parent_;
            o.activeInHierarchy_ = o.activeSelf_ && (!p || p->object().activeInHierarchy_);
            for (auto& c : o.components_) assignOrder(*c);
            all.push_back(&o);
        });
    }
    std::vector<Object*> active;
    for (Object* o : all)
        if (o->activeInHierarchy_) active.push_back(o);
    onActivated(active);
}

void World::onActivated(const std::vector<Object*>& flipped) {
    // Creation hooks of the whole set first, then enable hooks, so enable code sees everything created.
    std::vector<RawHandle> handles;
    // Handles, not pointers, because a hook may destroy an object later in the set; its handle
    // then resolves to null and it is skipped.
    for (Object* o : flipped) handles.push_back(o->handle_);
    for (RawHandle h : handles) {
        Object* o = resolveObject(h);
        // An earlier creation hook of the set may have deactivated this one: it counts as inactive at
        // creation and gets its hooks at its first activation.
        if (!o || !o->activeInHierarchy_) continue;
        // Walked by index with the size read anew, since a hook may add components and make the
        // vector move. awoken_ goes up before the call, so a nested activation does not run awake
        // twice. If a hook deactivates its own object the loop stops, and the remaining components
        // get awake at the next activation.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->awoken_ || c->pendingDestroy_) continue;
            c->awoken_ = true;
            guarded(*c, "awake", [&] { c->awake(); });
            if (!o->activeInHierarchy_ || o->pendingDestroy_) break;
        }
    }
    for (RawHandle h : handles) {
        Object* o = resolveObject(h);
        if (!o || !o->activeInHierarchy_) continue;
        for (size_t si = 0; si < services_.size(); ++si) services_[si]->activeChanged(*this, *o);
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // enableHookActive_ means onEnable was called without an onDisable since. A creation
            // hook may already have enabled this component through setEnabledImpl, and a second
            // onEnable would break the pairing.
            if (!c->awoken_ || !c->enabled_ || c->enableHookActive_ || c->pendingDestroy_) continue;
            c->enableHookActive_ = true;
            guarded(*c, "onEnable", [&] { c->onEnable(); });
            queueStart(*c);
            if (!o->activeInHierarchy_ || o->pendingDestroy_) break;
        }
    }
}

// awoken_ and started_ stay set, so a later activation runs onEnable again but neither awake nor
// start. Stopped routines do not come back with the object.
void World::onDeactivated(const std::vector<Object*>& flipped) {
    for (Object* o : flipped) {
        // Pending objects and components get their disable hook at the end of the frame, with the rest.
        if (o->pendingDestroy_) continue;
        stopRoutinesOfObject(*o);
        for (size_t si = 0; si < services_.size(); ++si) services_[si]->activeChanged(*this, *o);
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->enableHookActive_ || c->pendingDestroy_) continue;
            c->enableHookActive_ = false;
            guarded(*c, "onDisable", [&] { c->onDisable(); });
        }
    }
}

void World::setActiveImpl(Object& o, bool active) {
    o.activeSelf_ = active;
    std::vector<Object*> on, off;
    std::function<void(Object&)> walk = [&](Object& x) {
        Transform* p = x.transform_.parent_;
        // An object set active under an inactive parent gives true and false, so nothing flips and
        // no hook runs; its activeSelf_ takes effect when the parent is activated. The walk
        // settles the flags of the whole subtree before the first hook runs.
        bool now = x.activeSelf_ && (!p || p->object().activeInHierarchy_);
        if (now != x.activeInHierarchy_) {
            x.activeInHierarchy_ = now;
            (now ? on : off).push_back(&x);
        }
        for (auto* c : x.transform_.children_) walk(c->object());
    };
    walk(o);
    if (!o.committed_ || o.pendingDestroy_) return;
    if (!off.empty()) onDeactivated(off);
    if (!on.empty()) onActivated(on);
}

void World::setEnabledImpl(Component& c, bool enabled) {
    c.enabled_ = enabled;
    Object& o = *c.object_;
    // When the object is inactive or uncommitted, or awake has not run, the flag is just stored
    // and onActivated reads it later.
    if (!o.committed_ || !o.activeInHierarchy_ || c.isPendingDestroy() || !c.awoken_) return;
    if (enabled && !c.enableHookActive_) {
        c.enableHookActive_ = true;
        guarded(c, "onEnable", [&] { c.onEnable(); });
        queueStart(c);
    } else if (!enabled && c.enableHookActive_) {
        c.enableHookActive_ = false;
        guarded(c, "onDisable", [&] { c.onDisable(); });
    }
}

void World::queueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    pendingStarts_.push_back(c.handle_);
}

uint64_t World::sortKey(const Component& c) const {
    return shuffleSeed_ ? mix(c.seq_ ^ *shuffleSeed_) : c.seq_;
}

// A lower priority number runs first: -10 comes before 0 whatever the age. With equal priorities
// the smaller key wins, which without a shuffle seed is the component committed earlier.
bool World::before(const Component* a, const Component* b) const {
    int pa = a->type().priority, pb = b->type().priority;
    if (pa != pb) return pa < pb;
    return sortKey(*a) < sortKey(*b);
}

void World::flushStarts() {
    // A start hook may create or enable more components; these are queued anew and taken by the
    // next turn, so the loop ends once no start queues another. Sorting needs pointers, but the
    // calls go through handles, since a start may destroy a component later in the batch.
    while (!pendingStarts_.empty()) {
        std::vector<Component*> batch;
        for (RawHandle h : pendingStarts_)
            if (Component* c = resolveComponent(h)) batch.push_back(c);
        pendingStarts_.clear();
        std::sort(batch.begin(), batch.end(), [this](auto* a, auto* b) { return before(a, b); });
        std::vector<RawHandle> handles;
        for (Component* c : batch) handles.push_back(c->handle_);
        for (RawHandle h : handles) {
            Component* c = resolveComponent(h);
            if (!c) continue;
            // Lowered before the tests: a component disabled after it was queued is passed over
            // now, and its next onEnable can queue it again.
            c->startQueued_ = false;
            if (c->started_ || !c->awoken_ || !c->enabled_ || !c->object_->activeInHierarchy_) continue;
            c->started_ = true;
            guarded(*c, "start", [&] { c->start(); });
        }
    }
}

void World::mergeIncoming() {
    // Holes must go first, because the comparison below dereferences both pointers.
    if (orderHasHoles_) {
        order_.erase(std::remove(order_.begin(), order_.end(), nullptr), order_.end());
        orderHasHoles_ = false;
    }
    if (incoming_.empty()) return;
    auto less = [this](auto* a, auto* b) { return before(a, b); };
    // order_ is kept sorted, so sorting the newcomers and merging is enough. With priorities -5,
    // 0, 10 in order_ and 10, 0 arriving, the newcomers sort to 0, 10 and the result is -5, 0, 0,
    // 10, 10.
    std::sort(incoming_.begin(), incoming_.end(), less);
    size_t mid = order_.size();
    order_.insert(order_.end(), incoming_.begin(), incoming_.end());
    incoming_.clear();
    std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(mid), order_.end(), less);
}

void World::setShuffleEqualPriorities(std::optional<uint64_t> seed) {
    shuffleSeed_ = seed;
    mergeIncoming();
    std::stable_sort(order_.begin(), order_.end(), [this](auto* a, auto* b) { return before(a, b); });
}

void World::runPhase(Phase p) {
    mergeIncoming();
    const uint32_t bit = p == Phase::Fixed    ? kCbFixedUpdate
                         : p == Phase::Update ? kCbUpdate
                         : p == Phase::Late   ? kCbLateUpdate
                                              : kCbGui;
    const char* name = p == Phase::Fixed    ? "fixedUpdate"
                       : p == Phase::Update ? "update"
                       : p == Phase::Late   ? "lateUpdate"
                                            : "onGUI";
    const size_t n = order_.size();  // objects created during the phase do not join it
    for (size_t i = 0; i < n; ++i) {
        // Read by index on each turn, as a callback may destroy components and leave null here.
        // Components not yet started are passed over until flushStarts has reached them.
        Component* c = order_[i];
        if (!c || !(c->type().callbacks & bit)) continue;
        if (!c->started_ || !c->enabled_ || c->pendingDestroy_ || !c->object_->activeInHierarchy_ ||
            c->object_->pendingDestroy_)
            continue;
        switch (p) {
            case Phase::Fixed:
                guarded(*c, name, [&] { c->fixedUpdate(); });
                break;
            case Phase::Update:
                guarded(*c, name, [&] { c->update(); });
                break;
            case Phase::Late:
                guarded(*c, name, [&] { c->lateUpdate(); });
                break;
            case Phase::Gui:
                guarded(*c, name, [&] { c->onGUI(); });
                break;
        }
    }
}

void World::reportCallbackError(Component& c, const char* what, const char* message) {
    logError(std::string(what) + " of " + c.typeInfo().name + " on '" + c.object_->name() +
             "' ended: " + message);
}

void World::keepAcrossLoads(Object* o) {
    if (!o) return;
    // The mark sits on the root because unloadScene asks for each object's root: passing a child
    // keeps its whole tree.
    Object* root = &o->transform_.root().object();
    root->keepOnLoad_ = true;
}

// ---- destroy ----

void World::markPending(Object& o) {
    // Handles to the tree stop resolving here, while the memory stays until freeObject. Objects
    // already pending were handled by an earlier request.
    o.forEachInHierarchy([&](Object& x) {
        if (x.pendingDestroy_) return;
        x.pendingDestroy_ = true;
        HandleTable::invalidate(x.handle_);
        for (auto& c : x.components_) HandleTable::invalidate(c->handle_);
        stopRoutinesOfObject(x);
    });
}

void World::destroy(Object* o, double delaySeconds) {
    if (!o || o->pendingDestroy_) return;
    // Requested at time 10.0 with a delay of 2.5, the object goes at the end of the first frame
    // with running time that reaches 12.5. The entry holds a handle, so it does nothing if the
    // object is gone sooner.
    if (delaySeconds > 0) {
        delayedDestroys_.push_back({time_.time + delaySeconds, destroySeq_++, o->handle_, false});
        return;
    }
    if (!o->committed_) {
        discardStaging(o);
        return;
    }
    markPending(*o);
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->destroyRequested(*this, *o);
    pendingObjects_.push_back(o);
}

void World::destroy(Component* c, double delaySeconds) {
    if (!c || c->isPendingDestroy()) return;
    if (delaySeconds > 0) {
        delayedDestroys_.push_back({time_.time + delaySeconds, destroySeq_++, c->handle_, true});
        return;
    }
    c->pendingDestroy_ = true;
    HandleTable::invalidate(c->handle_);
    stopRoutines(*c);
    pendingComponents_.push_back(c);
}

void World::runEndHooks(Object& root) {
    // Children first; disable before destroy on each object.
    std::vector<Object*> post;
    // Lists the tree before a hook can change the child lists. For A with child B and grandchild C
    // the order is C, B, A.
    std::function<void(Object&)> walk = [&](Object& x) {
        for (auto* ch : x.transform_.children_) walk(ch->object());
        post.push_back(&x);
    };
    walk(root);
    for (Object* o : post) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            // Each flag is lowered before its hook, so a second pass over the same object, such as
            // the one after unloadScene, finds nothing to call.
            if (c->enableHookActive_) {
                c->enableHookActive_ = false;
                guarded(*c, "onDisable", [&] { c->onDisable(); });
            }
            if (c->awoken_) {
                c->awoken_ = false;
                guarded(*c, "onDestroy", [&] { c->onDestroy(); });
            }
        }
    }
}

void World::removeComponentNow(Component& c) {
    if (c.enableHookActive_) {
        c.enableHookActive_ = false;
        guarded(c, "onDisable", [&] { c.onDisable(); });
    }
    if (c.awoken_) {
        c.awoken_ = false;
        guarded(c, "onDestroy", [&] { c.onDestroy(); });
    }
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->componentRemoved(*this, c);
    dropFromOrder({&c});
    HandleTable::release(c.handle_);
    // Erasing destroys the component, so it comes last: c must not be touched afterwards, and
    // order_ and the handle table no longer refer to it.
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void World::processDestroys() {
    // End hooks may request more destruction, so rounds repeat until both lists are empty. Each
    // round takes the lists away first, leaving the members free to collect new requests.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        // Components of a pending object are left to runEndHooks; removing them here would run
        // their hooks ahead of those of child objects.
        for (Component* c : comps)
            if (!c->object_->pendingDestroy_) removeComponentNow(*c);
        auto objs = std::move(pendingObjects_);
        pendingObjects_.clear();
        // The end hooks of all objects in the round run before the first of these objects is
        // freed, so a hook can still read the others.
        for (Object* o : objs) runEndHooks(*o);
        for (Object* o : objs) {
            std::vector<Object*> all;
            o->forEachInHierarchy([&](Object& x) { all.push_back(&x); });
            // Detaching keeps a parent freed later in this round from walking into a freed child.
            o->transform_.detachFromParent();
            std::unordered_set<const Component*> dead;
            for (Object* x : all)
                for (auto& c : x->components_) dead.insert(c.get());
            dropFromOrder(dead);
            for (Object* x : all) freeObject(x);
        }
    }
}

void World::destroyImmediate(Object* o) {
    if (!o) return;
    if (!o->pendingDestroy_) {
        if (!o->committed_) {
            discardStaging(o);
            return;
        }
        markPending(*o);
        for (size_t si = 0; si < services_.size(); ++si) services_[si]->destroyRequested(*this, *o);
    }
    pendingObjects_.erase(std::remove(pendingObjects_.begin(), pendingObjects_.end(), o),
                          pendingObjects_.end());
    // The other requests are set aside, so that processDestroys handles just o and what its hooks
    // ask for. It returns with both lists empty, so putting the saved ones back overwrites
    // nothing. An earlier entry for o was erased above, or it would be processed again after o is
    // gone.
    auto saved = std::move(pendingObjects_);
    auto savedC = std::move(pendingComponents_);
    pendingObjects_ = {o};
    pendingComponents_.clear();
    processDestroys();
    pendingObjects_ = std::move(saved);
    pendingComponents_ = std::move(savedC);
}

void World::destroyImmediate(Component* c) {
    if (!c) return;
    if (!c->pendingDestroy_) {
        c->pendingDestroy_ = true;
        HandleTable::invalidate(c->handle_);
        stopRoutines(*c);
    }
    pendingComponents_.erase(std::remove(pendingComponents_.begin(), pendingComponents_.end(), c),
                             pendingComponents_.end());
    removeComponentNow(*c);
}

void World::unloadScene() {
    CurrentScope scope(*this);
    for (auto& [key, fn] : unloadListeners_) fn();
    std::vector<Object*> victims;
    for (auto& p : owned_)
        if (p->committed_ && !p->pendingDestroy_ && !p->transform_.root().object().keepOnLoad_)
            victims.push_back(p.get());
    std::sort(victims.begin(), victims.end(), [](auto* a, auto* b) { return a->createSeq_ > b->createSeq_; });
    std::vector<RawHandle> handles;
    for (Object* o : victims) handles.push_back(o->handle_);
    // destroy marks a whole subtree, so an object older than its ancestor no longer resolves when
    // its turn comes. It gets no entry of its own, and processDestroys reaches it through the
    // ancestor.
    for (RawHandle h : handles)
        if (Object* o = resolveObject(h)) destroy(o);
    // Reverse creation order means children (created after their parents) run their hooks first.
    auto pending = std::move(pendingObjects_);
    pendingObjects_.clear();
    // Hooks run object by object without descending, so the newest-first order holds across
    // separate trees as well. The objects then go back into the pending list, where
    // processDestroys finds these flags lowered and goes on to free them.
    for (Object* o : pending) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->enableHookActive_) {
                c->enableHookActive_ = false;
                guarded(*c, "onDisable", [&] { c->onDisable(); });
            }
            if (c->awoken_) {
                c->awoken_ = false;
                guarded(*c, "onDestroy", [&] { c->onDestroy(); });
            }
        }
    }
    pendingObjects_ = std::move(pending);
    processDestroys();
    delayedDestroys_.erase(
        std::remove_if(
            delayedDestroys_.begin(), delayedDestroys_.end(),
            [](auto& d) { return d.isComponent ? !resolveComponent(d.target) : !resolveObject(d.target); }),
        delayedDestroys_.end());
}

void World::addSceneUnloadListener(const void* key, std::function<void()> fn) {
    // A key has one listener: adding again replaces the old one and puts it last in the calling
    // order.
    removeSceneUnloadListener(key);
    unloadListeners_.emplace_back(key, std::move(fn));
}

void World::removeSceneUnloadListener(const void* key) {
    unloadListeners_.erase(std::remove_if(unloadListeners_.begin(), unloadListeners_.end(),
                                          [key](auto& p) { return p.first == key; }),
                           unloadListeners_.end());
}

// ---- find ----

std::vector<Object*> World::rootObjects() const {
    std::vector<Object*> out;
    for (Object* o : roots_)
        if (!o->pendingDestroy_) out.push_back(o);
    return out;
}

std::vector<Object*> World::preOrder(bool includeInactive) const {
    std::vector<Object*> out;
    for (Object* r : roots_) r->collectPreOrder(out, includeInactive);
    return out;
}

namespace {
Object* findIn(const std::vector<Object*>& objs, std::string_view name) {
    // For "A/B/C" the head is A, and B/C is looked up below it. If that fails the next object
    // named A is tried, so an equal name earlier in the tree does not hide the path.
    size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (Object* o : objs) {
        if (o->name() != head) continue;
        if (slash == std::string_view::npos) return o;
        Transform* t = o->transform().find(name.substr(slash + 1));
        if (t && t->object().activeInHierarchy()) return &t->object();
    }
    return nullptr;
}
}  // namespace

Object* World::find(std::string_view name) const {
    return findIn(preOrder(false), name);
}
Object* World::findIncludingInactive(std::string_view name) const {
    return findIn(preOrder(true), name);
}

Object* World::findWithTag(std::string_view tag) const {
    for (Object* o : preOrder(false))
        if (o->tag() == tag) return o;
    return nullptr;
}

std::vector<Object*> World::findAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (Object* o : preOrder(false))
        if (o->tag() == tag) out.push_back(o);
    return out;
}

bool World::send(const Ref<Object>& target, Op op, const Value& arg, bool requireReceiver) {
    Object* o = target.get();
    if (!o) return false;  // a missing target is as silent as an inactive one
    return o->sendMessage(op, arg, requireReceiver);
}

// ---- delayed calls ----

void World::invoke(Component& c, Op op, double delaySeconds, std::optional<double> repeatSeconds) {
    if (c.isPendingDestroy()) return;
    if (!c.typeInfo().op(op.id)) {
        logOnce(LogLevel::Warning, "invoke:" + c.typeInfo().name + ":" + opName(op.id),
                "Delayed call " + opName(op.id) + ": " + c.typeInfo().name + " has no such operation");
        return;
    }
    // At time 4.0, a delay of 1.5 with a rate of 2 gives calls due at 5.5, 7.5, 9.5 and so on. A
    // negative delay counts as 0.
    double due = time_.time + std::max(0.0, delaySeconds);
    // The last field marks a call made while fireTimers runs. Without it an operation that
    // schedules itself with no delay would be due at once, and the pass would not end.
    timers_.push_back({due, timerSeq_++, c.handle_, op.id, repeatSeconds.has_value(),
                       repeatSeconds.value_or(0), false, firingTimers_});
    std::push_heap(timers_.begin(), timers_.end(), [](auto& a, auto& b) { return timerLater(a, b); });
}

void World::invoke(const Ref<Component>& target, Op op, double delaySeconds) {
    Component* c = target.get();
    if (!c) {
        logOnce(LogLevel::Warning, "invoke-missing:" + opName(op.id),
                "Delayed call " + opName(op.id) + " aimed at a missing component");
        return;
    }
    invoke(*c, op, delaySeconds);
}

// Entries are marked, since erasing them would break the heap; fireTimers discards them when they
// come up. A repetition is queued before its operation is called, so an operation can cancel its
// own repeats.
void World::cancelInvoke(const Component& c, std::optional<OpId> op) {
    for (auto* list : {&timers_, &parkedTimers_})
        for (auto& t : *list)
            if (t.target == c.handle_ && (!op || t.op == *op)) t.cancelled = true;
}

bool World::isInvoking(const Component& c, std::optional<OpId> op) const {
    if (c.isPendingDestroy()) return false;  // its calls ended with the request
    for (auto* list : {&timers_, &parkedTimers_})
        for (auto& t : *list)
            if (!t.cancelled && t.target == c.handle_ && (!op || t.op == *op)) return true;
    return false;
}

void World::fireTimers() {
    if (time_.timeScale <= 0) return;  // nothing fires while time stands still
    auto later = [](auto& a, auto& b) { return timerLater(a, b); };
    // Calls scheduled during the pass, and repeats that fire once per pass, are parked until it ends;
    // they stay visible to cancel and isInvoking meanwhile.
    firingTimers_ = true;
    while (!timers_.empty() && timers_.front().due <= time_.time) {
        std::pop_heap(timers_.begin(), timers_.end(), later);
        TimerEntry e = timers_.back();
        timers_.pop_back();
        if (e.cancelled) continue;
        if (e.nextPass) {
            parkedTimers_.push_back(e);
            continue;
        }
        Component* c = resolveComponent(e.target);
        if (!c) continue;  // destroyed: its calls end with it
        if (e.repeating) {
            // The next repetition is due one rate after this one, however late this one fired, so a
            // rate below the frame time catches up within the pass. A rate too small to move the due
            // time (0 or less, or lost in rounding) fires once per pass.
            double next = e.due + e.repeat;
            // Due at 1.0 with a rate of 0.5 and the time at 2.25, the call fires for 1.0, 1.5 and
            // 2.0 in this pass, and 2.5 stays queued.
            TimerEntry again{next, timerSeq_++, e.target, e.op, true, e.repeat, false, false};
            if (!(next > e.due)) {
                again.due = time_.time;
                again.nextPass = true;
            }
            timers_.push_back(again);
            std::push_heap(timers_.begin(), timers_.end(), later);
        }
        if (const OpFn* fn = c->type().op(e.op)) guarded(*c, e.op, [&] { (*fn)(*c, {}); });
    }
    firingTimers_ = false;
    // Clearing the mark lets these calls fire in the next pass. The copy carries the cancelled
    // flag along, so a call cancelled while parked stays cancelled.
    for (auto& e : parkedTimers_) {
        e.nextPass = false;
        timers_.push_back(e);
        std::push_heap(timers_.begin(), timers_.end(), later);
    }
    parkedTimers_.clear();
}

// ---- routines ----

RoutineHandle World::startRoutine(Component& owner, Routine r, std::string_view name) {
    if (!r.valid()) return {};
    if (owner.isPendingDestroy() || !owner.object_->activeInHierarchy_) {
        logWarning("Routine of " + owner.typeInfo().name + " not started: '" + owner.object_->name() +
                   "' is inactive");
        return {};
    }
    auto st = std::make_shared<RoutineState>();
    st->handle = r.release();
    st->handle.promise().state = st.get();
    st->world = this;
    st->owner = Ref<Component>(&owner);
    st->ownerObject = owner.object_->handle_;
    st->named = !name.empty();
    st->name = st->named ? internOp(name) : 0;
    st->order = routineSeq_++;
    // Listed before the first resume, so stopRoutines can find it even when called from the body.
    // resumeRoutine then runs the body at once on the caller's stack, so the returned handle may
    // refer to a routine that has already finished.
    routines_.push_back(st);
    resumeRoutine(st);
    return RoutineHandle(st);
}

RoutineHandle World::startRoutineByName(Component& owner, std::string_view name, const Value& arg) {
    auto it = owner.typeInfo().routines.find(internOp(name));
    if (it == owner.typeInfo().routines.end()) {
        logWarning("Routine '" + std::string(name) + "' not found on " + owner.typeInfo().name);
        return {};
    }
    return startRoutine(owner, it->second(owner, arg), name);
}

void World::resumeRoutine(const std::shared_ptr<RoutineState>& st) {
    if (st->done || !st->handle) return;
    // While this is set, stopState just notes the request, because a coroutine must not be
    // destroyed while it executes. The old wait is cleared before the resume, so the body's next
    // wait starts from an empty state.
    st->running = true;
    st->wait = WaitKind::None;
    st->predicate = nullptr;
    st->waitRoutine.reset();
    st->waitAsync.reset();
    st->handle.resume();
    st->running = false;
    if (st->handle.done()) {
        // The error is read before finishRoutine, which destroys the frame and the promise in it.
        if (auto err = st->handle.promise().error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logError(routineWho(*st) + " ended: " + what);
        }
        finishRoutine(*st);
    } else if (st->stopRequested) {
        finishRoutine(*st);
    }
}

void World::finishRoutine(RoutineState& st) {
    if (st.done) return;
    // done goes up and the handle is cleared before the frame is destroyed: destructors of the
    // body's locals run in destroy, and if they reach this state again they find nothing left to
    // do.
    st.done = true;
    st.predicate = nullptr;
    st.waitRoutine.reset();
    st.waitAsync.reset();
    if (st.handle) {
        auto h = st.handle;
        st.handle = {};
        h.destroy();
    }
}

void World::stopState(RoutineState& st) {
    if (st.done) return;
    if (st.running)
        st.stopRequested = true;
    else
        finishRoutine(st);
}

void World::stopRoutine(const RoutineHandle& h) {
    if (h.state()) stopState(*h.state());
}

void World::stopRoutines(const Component& owner, std::optional<OpId> name) {
    // The named test matters: unnamed routines store 0, which is also the id of the first interned
    // name.
    for (auto& st : routines_)
        if (!st->done && st->owner.raw() == owner.handle_ && (!name || (st->named && st->name == *name)))
            stopState(*st);
}

void World::stopRoutinesOfObject(const Object& o) {
    for (auto& st : routines_)
        if (!st->done && st->ownerObject == o.handle_) stopState(*st);
}

size_t World::liveRoutineCount() const {
    size_t n = 0;
    for (auto& st : routines_) n += st->done ? 0 : 1;
    return n;
}

void World::resumeRoutines(WaitKind kind) {
    // Routines started during the pass are left out, as startRoutine has already resumed them
    // once.
    const size_t n = routines_.size();
    const uint64_t frame = time_.frameCount;
    for (size_t i = 0; i < n; ++i) {
        // A copy, because a resumed body may start a routine and make routines_ move its elements.
        std::shared_ptr<RoutineState> st = routines_[i];
        if (st->done || st->running) continue;
        bool ready = false;
        // The NextFrame pass serves all waits except FixedStep and EndOfFrame. With waitFrame 10,
        // a frame wait is ready from frame 11 on. Seconds also needs time to be running, while
        // RealSeconds ignores the scale.
        switch (st->wait) {
            case WaitKind::NextFrame:
                ready = kind == WaitKind::NextFrame && frame > st->waitFrame;
                break;
            case WaitKind::Seconds:
                ready = kind == WaitKind::NextFrame && frame > st->waitFrame && time_.timeScale > 0 &&
                        time_.time >= st->waitUntil;
                break;
            case WaitKind::RealSeconds:
                ready = kind == WaitKind::NextFrame && frame > st->waitFrame &&
                        time_.realtimeSinceStartup >= st->waitUntil;
                break;
            case WaitKind::Until:
                if (kind == WaitKind::NextFrame && frame > st->waitFrame && st->predicate) {
                    try {
                        ready = st->predicate();
                    } catch (const std::exception& e) {
                        logError(routineWho(*st) + " ended in its wait condition: " + e.what());
                        finishRoutine(*st);
                    } catch (...) {
                        logError(routineWho(*st) + " ended in its wait condition: unknown error");
                        finishRoutine(*st);
                    }
                }
                break;
            case WaitKind::Routine:
                // The list is in start order: if the awaited routine stands later in it and ends
                // during this pass, the waiter has already been checked and goes on one frame
                // later.
                ready = kind == WaitKind::NextFrame && (!st->waitRoutine || st->waitRoutine->done);
                break;
            case WaitKind::Async:
                ready = kind == WaitKind::NextFrame && (!st->waitAsync || st->waitAsync->isDone());
                break;
            case WaitKind::FixedStep:
                ready = kind == WaitKind::FixedStep && time_.fixedStepCount > st->waitFixed;
                break;
            case WaitKind::EndOfFrame:
                ready = kind == WaitKind::EndOfFrame;
                break;
            case WaitKind::None:
                break;
        }
        if (ready) resumeRoutine(st);
    }
    std::erase_if(routines_, [](auto& st) { return st->done; });
}

// ---- the frame ----

void World::frame(float dtIn) {
    CurrentScope scope(*this);
    Time& t = time_;
    // A bad clock reading (NaN would poison every clock for good) counts as a frame of no time.
    float given = dtIn;
    if (!std::isfinite(given) || given < 0) {
        logOnce(LogLevel::Warning, "frame:bad-delta",
                "Frame delta " + std::to_string(dtIn) + " is not a finite non-negative time; counted as 0");
        given = 0;
    }
    // With a maximum of 0.1, a frame of 0.5 seconds moves time by 0.1 at scale 1, while
    // realtimeSinceStartup moves by 0.5.
    float dt = std::min(given, t.maximumDeltaTime);
    t.unscaledDeltaTime = dt;
    t.unscaledTime += dt;
    t.realtimeSinceStartup += given;  // the wall clock is never capped
    t.deltaTime = dt * t.timeScale;
    t.time += t.deltaTime;
    t.smoothDeltaTime =
        std::clamp(t.smoothDeltaTime + 0.1f * (t.deltaTime - t.smoothDeltaTime), 0.001f, 0.1f);
    ++t.frameCount;

    // 1. input
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->pollInput(*this);
    input_.beginFrame(dt);

    // 2. starts
    flushStarts();

    // 3. fixed steps
    if (t.timeScale > 0) {
        // The remainder carries over: a step of 0.02 and a delta of 0.05 run two steps and leave
        // 0.01 for the next frame. The tiny margin in the loop test lets a sum that rounding left
        // just short of a step still count as one.
        fixedAccumulator_ += t.deltaTime;
        const double step = t.fixedDeltaTime;
        const double frameTime = t.time;
        const float frameDelta = t.deltaTime;
        // No step is dropped: the capped delta bounds how many run (17 at the default step).
        while (step > 0 && fixedAccumulator_ + 1e-9 >= step) {
            t.inFixedStep = true;
            t.fixedTime += step;
            // During a step, time and deltaTime show the fixed clock, so code reads the same
            // members in both kinds of update; the frame's values are put back after the loop.
            t.time = t.fixedTime;
            t.deltaTime = static_cast<float>(step);
            runPhase(Phase::Fixed);
            for (size_t si = 0; si < services_.size(); ++si)
                services_[si]->fixedStep(*this, static_cast<float>(step));
            // Counted before the resume, since a FixedStep wait is ready once the count exceeds
            // its stored mark.
            ++t.fixedStepCount;
            resumeRoutines(WaitKind::FixedStep);
            t.inFixedStep = false;
            fixedAccumulator_ -= step;
        }
        t.time = frameTime;
        t.deltaTime = frameDelta;
    }

    // 4. starts, updates
    flushStarts();
    runPhase(Phase::Update);

    // 5. routines, then delayed calls
    resumeRoutines(WaitKind::NextFrame);
    fireTimers();

    // 6. animators
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->animate(*this, t.deltaTime);

    // 7. starts, late updates
    flushStarts();
    runPhase(Phase::Late);

    // 8. render
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->render(*this);

    // 9. one GUI pass
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->beginGui(*this);
    runPhase(Phase::Gui);
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->endGui(*this);

    // 10. end of frame
    resumeRoutines(WaitKind::EndOfFrame);
    if (!delayedDestroys_.empty() && t.timeScale > 0) {
        std::sort(delayedDestroys_.begin(), delayedDestroys_.end(),
                  [](auto& a, auto& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
        // Due entries are taken out before the first destroy, which calls services that may add to
        // the list. Targets already gone resolve to null, which destroy ignores.
        std::vector<DelayedDestroy> due;
        while (!delayedDestroys_.empty() && delayedDestroys_.front().due <= t.time) {
            due.push_back(delayedDestroys_.front());
            delayedDestroys_.erase(delayedDestroys_.begin());
        }
        for (auto& d : due) {
            if (d.isComponent)
                destroy(resolveComponent(d.target));
            else
                destroy(resolveObject(d.target));
        }
    }
    // Requests from the whole frame are carried out after the last phase and routine;
    // mergeIncoming then closes the holes they leave in order_.
    processDestroys();
    mergeIncoming();
    if (prefs_->isDirty()) prefs_->flush();
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->endFrame(*this);
}

void World::quit() {
    if (quitDone_) return;
    // Set before the hooks, so a hook that calls quit again returns at once. Inactive objects are
    // visited too, but a component whose awake has not run gets no quit hook.
    quitDone_ = true;
    for (Object* o : preOrder(true))
        for (auto& c : o->components_)
            if (c->awoken_) guarded(*c, "onApplicationQuit", [&] { c->onApplicationQuit(); });
    prefs_->flush();
}

}  // namespace pf

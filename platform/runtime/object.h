// Scene objects, their transforms and components.
//
// Sections: Transform; Object; Component (hooks and script conveniences); template glue for the
// registration lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/vector.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/routine.h"
#include "platform/runtime/type_registry.h"
#include "platform/runtime/value.h"

namespace pf {

class World;
class Object;
class Collider;    // physics
struct Collision;  // physics

enum class Space { World, Self };

// Position, rotation and scale relative to the parent, with an ordered list of children.
class Transform {
  public:
    explicit Transform(Object& o) : object_(&o) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object& object() const { return *object_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);

    Vec3 position() const;
    Quat rotation() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    Vec3 lossyScale() const;

    // Degrees; read back as x in [0, 90] u [270, 360), y and z in [0, 360).
    Vec3 eulerAngles() const;
    Vec3 localEulerAngles() const;
    void setEulerAngles(Vec3 e);
    void setLocalEulerAngles(Vec3 e);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    void setForward(Vec3 f);

    // Points use position, rotation and scale; directions rotation only; vectors rotation and scale.
    Vec3 transformPoint(Vec3 p) const;
    Vec3 inverseTransformPoint(Vec3 p) const;
    Vec3 transformDirection(Vec3 d) const;
    Vec3 inverseTransformDirection(Vec3 d) const;
    Vec3 transformVector(Vec3 v) const;
    Vec3 inverseTransformVector(Vec3 v) const;

    void translate(Vec3 d, Space space = Space::Self);
    void rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());

    Transform* parent() const { return parent_; }
    Transform& root();
    // Keeps the world pose by default; false keeps the local values.
    void setParent(Transform* parent, bool worldPositionStays = true);
    bool isChildOf(const Transform& other) const;

    // Children that are not pending destruction, in sibling order (inactive ones included).
    int childCount() const;
    Transform* child(int index) const;
    std::vector<Transform*> children() const;
    // Direct children by name, with "a/b" paths; inactive children included.
    Transform* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    void setAsFirstSibling();

    // Bumped on every write here or above; physics compares it to find moved colliders.
    uint64_t changeStamp() const;

    // The parent's matrix times this transform's TRS (the identity parent for a root). Kept until a write
    // to this transform or an ancestor, so unmoved objects cost a read per frame.
    const Mat4& localToWorldMatrix() const;

  private:
    friend class Object;
    friend class World;
    void detachFromParent();
    // Every write to the pose, the parent or the layer ends here.
    void touch();
    // Drops the cached world matrices of this transform and its descendants. Matrices are rebuilt top-down
    // only, so a dirty transform's descendants are dirty too and the walk stops at the first dirty one.
    void markDirty();

    Object* object_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t stamp_ = 0;
    uint32_t writeEpoch_ = 0;  // the world's write list this transform was last put on
    mutable Mat4 localToWorld_;
    mutable bool matrixDirty_ = true;
};

class Object {
  public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    World& world() const { return *world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // A no-op when unchanged; otherwise runs enable or disable hooks down the hierarchy.
    void setActive(bool active);

    bool isPendingDestroy() const { return pendingDestroy_; }
    bool keptAcrossLoads() const { return keepOnLoad_; }

    // Components in order; the first of a type is what lookups return.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    Component* getComponent(const TypeInfo& type) const;
    Component* getComponent(std::string_view typeName) const;

    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

    // The creation hook runs at once (on an active object), the start later in the frame.
    template <class T>
    T* addComponent() {
        return static_cast<T*>(addComponent(typeOf<T>()));
    }
    Component* addComponent(const TypeInfo& type);

    // Calls the operation on every component of this (active) object that has it, disabled ones too.
    // Returns whether anybody answered. An inactive object is skipped silently.
    // Inline (below): a message by name is meant to cost a few virtual calls.
    bool sendMessage(Op op, const Value& arg = {}, bool requireReceiver = false);
    bool broadcastMessage(Op op, const Value& arg = {}, bool requireReceiver = false);
    bool sendMessageUpwards(Op op, const Value& arg = {}, bool requireReceiver = false);

    uint64_t creationOrder() const { return createSeq_; }
    RawHandle handle() const { return handle_; }

    // Scratch of the physics service, read by it alone: its records of this object (valid only for the
    // service whose id is `owner`), the last marking walk that passed here, and the generation in which the
    // walk found nothing below here for a move to mark.
    struct PhysicsSlot {
        void* records = nullptr;
        uint64_t owner = 0;
        uint64_t walk = 0;
        uint64_t quiet = 0;
    };
    mutable PhysicsSlot physicsSlot;

    // dynamic_cast<T*>, computed once per (T, registration) and then a table read: a registration always
    // makes the same C++ type, so the answer and the pointer adjustment never change.
    template <class T>
    static T* castTo(Component* c);

  private:
    friend class World;
    friend class Transform;
    friend class Component;
    void forEachInHierarchy(const std::function<void(Object&)>& f);
    [[gnu::cold]] void logNoReceiver(OpId op) const;
    // The error containment of World::guarded for an operation, out of the message's hot loop.
    [[gnu::cold]] void reportOpError(Component& c, OpId op, const char* what);
    void collectPreOrder(std::vector<Object*>& out, bool includeInactive);

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool keepOnLoad_ = false;
    bool committed_ = false;  // part of the world (staging objects of a failed load are not)
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    RawHandle handle_;
    uint64_t createSeq_ = 0;
    size_t ownedIndex_ = 0;  // place in the world's list of objects
};

class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual const TypeInfo& typeInfo() const = 0;

    Object& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    World& world() const { return object_->world(); }
    Ref<Object> gameObject() const { return Ref<Object>(object_); }

    bool enabled() const { return enabled_; }
    // Runs the enable or disable hook when the component's active state changes; no-op when unchanged.
    void setEnabled(bool e);
    bool isActiveAndEnabled() const {
        return enabled_ && object_->activeInHierarchy() && !isPendingDestroy();
    }
    bool isPendingDestroy() const { return pendingDestroy_ || object_->isPendingDestroy(); }
    bool started() const { return started_; }

    // Hooks of the frame.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onGUI() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationQuit() {}
    // Physics events (collected during the step, delivered after it).
    virtual void onTriggerEnter(Collider& other) {}
    virtual void onTriggerStay(Collider& other) {}
    virtual void onTriggerExit(Collider& other) {}
    virtual void onCollisionEnter(const Collision& c) {}
    virtual void onCollisionStay(const Collision& c) {}
    virtual void onCollisionExit(const Collision& c) {}
    virtual void onJointBreak(float force) {}
    // Visibility by any camera.
    virtual void onBecameVisible() {}
    virtual void onBecameInvisible() {}

    // Script conveniences that forward to the world.
    template <class T>
    T* getComponent() const {
        return object_->getComponent<T>();
    }
    void invoke(Op op, double delaySeconds);
    void invokeRepeating(Op op, double delaySeconds, double rateSeconds);
    void cancelInvoke();
    void cancelInvoke(Op op);
    bool isInvoking(Op op) const;
    RoutineHandle startRoutine(Routine r, std::string_view name = {});
    RoutineHandle startRoutine(std::string_view registeredName, const Value& arg = {});
    void stopRoutine(const RoutineHandle& h);
    void stopRoutine(std::string_view name);
    void stopAllRoutines();
    bool sendMessage(Op op, const Value& arg = {}, bool requireReceiver = false) {
        return object_->sendMessage(op, arg, requireReceiver);
    }

    uint64_t order() const { return seq_; }
    RawHandle handle() const { return handle_; }
    // The registration this component was made from (cached: the frame reads it for every component).
    const TypeInfo& type() const { return type_ ? *type_ : typeInfo(); }

  private:
    friend class Object;
    friend class World;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    // The type's operation table, read by every message (a type's table is complete before its first
    // component is made and never changes after).
    const OpFn* ops_ = nullptr;
    size_t opCount_ = 0;
    void cacheOps();
    RawHandle handle_;
    uint64_t seq_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableHookActive_ = false;  // the enable hook ran and the disable hook has not
    bool pendingDestroy_ = false;
    bool startQueued_ = false;
};

inline bool Object::sendMessage(Op op, const Value& arg, bool requireReceiver) {
    // An inactive or pending target is a silent no-op, even when a receiver is required.
    if (!activeInHierarchy_ || pendingDestroy_) return false;
    bool answered = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->pendingDestroy_) continue;
        if (!c->ops_) [[unlikely]]
            c->cacheOps();
        if (op.id >= c->opCount_) continue;
        const OpFn& fn = c->ops_[op.id];
        if (!fn) continue;
        answered = true;
        try {
            fn(*c, arg);
        } catch (const std::exception& e) {
            reportOpError(*c, op.id, e.what());
        } catch (...) {
            reportOpError(*c, op.id, "unknown error");
        }
        if (pendingDestroy_ || !activeInHierarchy_) [[unlikely]]
            break;
    }
    if (!answered && requireReceiver) [[unlikely]]
        logNoReceiver(op.id);
    return answered;
}

// Declares a component's registration glue; the class supplies `static void reflect(TypeBuilder<T>&)`.
#define PF_COMPONENT(T)                               \
  public:                                             \
    using PfSelf [[maybe_unused]] = T;                \
    static const char* staticTypeName() {             \
        return #T;                                    \
    }                                                 \
    const ::pf::TypeInfo& typeInfo() const override { \
        return ::pf::typeOf<T>();                     \
    }                                                 \
                                                      \
  private:

// Declares a record's name; the record supplies `static void reflect(RecordBuilder<R>&)`.
#define PF_RECORD(R)                   \
    using PfSelf [[maybe_unused]] = R; \
    static const char* recordName() {  \
        return #R;                     \
    }

// Fields, operations and routines registered under their member's own name, so each name is written once
// and declaration order is kept by the order of the calls: `t.PF_FIELD(health).PF_OP(Damage)`. The plain
// `field("name", &T::member)` form stays for names that differ from the member.
#define PF_FIELD(member) field(#member, &PfSelf::member)
#define PF_OP(member) op<&PfSelf::member>(#member)
#define PF_ROUTINE(member) routine(#member, &PfSelf::member)

// ---- template definitions ----

namespace detail {
template <class T>
uint32_t callbackBitsOf() {
    uint32_t bits = 0;
    if (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) bits |= kCbFixedUpdate;
    if (!std::is_same_v<decltype(&T::update), void (Component::*)()>) bits |= kCbUpdate;
    if (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) bits |= kCbLateUpdate;
    if (!std::is_same_v<decltype(&T::onGUI), void (Component::*)()>) bits |= kCbGui;
    using Contact = void (Component::*)(const Collision&);
    if (!std::is_same_v<decltype(&T::onCollisionEnter), Contact> ||
        !std::is_same_v<decltype(&T::onCollisionStay), Contact> ||
        !std::is_same_v<decltype(&T::onCollisionExit), Contact>)
        bits |= kCbCollision;
    using Touch = void (Component::*)(Collider&);
    if (!std::is_same_v<decltype(&T::onTriggerEnter), Touch> ||
        !std::is_same_v<decltype(&T::onTriggerStay), Touch> ||
        !std::is_same_v<decltype(&T::onTriggerExit), Touch>)
        bits |= kCbTrigger;
    return bits;
}
}  // namespace detail

template <class T>
T* Object::castTo(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN, kNotA = PTRDIFF_MIN + 1;
        static std::vector<std::ptrdiff_t> offsets;  // by TypeInfo::id
        if (!c->type_) return dynamic_cast<T*>(c);
        const uint32_t id = c->type_->id;
        if (id < offsets.size() && offsets[id] != kUnknown)
            return offsets[id] == kNotA ? nullptr
                                        : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offsets[id]);
        T* t = dynamic_cast<T*>(c);
        if (offsets.size() <= id) offsets.resize(id + 1, kUnknown);
        offsets[id] = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
        return t;
    }
}

template <class T>
T* Object::getComponent() const {
    for (auto& c : components_)
        if (!c->pendingDestroy_)
            if (auto* t = castTo<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Object::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->pendingDestroy_)
            if (auto* t = castTo<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* Object::getComponentInChildren(bool includeInactive) const {
    std::vector<Object*> objs;
    const_cast<Object*>(this)->collectPreOrder(objs, includeInactive);
    for (Object* o : objs)
        if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Object::getComponentsInChildren(bool includeInactive) const {
    std::vector<Object*> objs;
    const_cast<Object*>(this)->collectPreOrder(objs, includeInactive);
    std::vector<T*> out;
    for (Object* o : objs)
        for (T* t : o->getComponents<T>()) out.push_back(t);
    return out;
}

template <class T>
T* Object::getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->object().getComponent<T>()) return c;
    return nullptr;
}

template <class A>
std::optional<A> convertArg(const Value& v) {
    if constexpr (std::is_same_v<A, bool> || std::is_same_v<A, int> || std::is_same_v<A, std::string> ||
                  std::is_same_v<A, Vec3>) {
        if (auto* p = std::get_if<A>(&v)) return *p;
        return std::nullopt;
    } else if constexpr (std::is_same_v<A, float> || std::is_same_v<A, double>) {
        if (auto* p = std::get_if<float>(&v)) return static_cast<A>(*p);
        if (auto* p = std::get_if<int>(&v)) return static_cast<A>(*p);
        return std::nullopt;
    } else if constexpr (std::is_same_v<A, Ref<Object>> || std::is_same_v<A, Ref<Transform>>) {
        if (auto* p = std::get_if<Ref<Object>>(&v)) return A::fromRaw(p->raw());
        if (auto* p = std::get_if<Ref<Transform>>(&v)) return A::fromRaw(p->raw());
        return std::nullopt;
    } else if constexpr (std::is_same_v<A, Ref<Component>>) {
        if (auto* p = std::get_if<Ref<Component>>(&v)) return *p;
        return std::nullopt;
    } else {
        // Ref<SomeComponent>
        if (auto* p = std::get_if<Ref<Component>>(&v)) {
            auto r = p->template as<typename A::element_type>();
            if (r || !*p) return r;
        }
        return std::nullopt;
    }
}

}  // namespace pf

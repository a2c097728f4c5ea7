// Generation-checked handles. A Ref reads as null once its object or component is destroyed (or pending
// destruction), so stored references never dangle. Raw pointers live only inside one call.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace pf {

class Object;
class Component;
class Transform;

// Thrown by dereferencing a null Ref; the callback dispatcher catches it and ends only that callback.
class NullRefError : public std::runtime_error {
  public:
    explicit NullRefError(const std::string& what) : std::runtime_error(what) {}
};

struct RawHandle {
    uint32_t index = 0;  // slot + 1; 0 is null
    uint32_t generation = 0;
    constexpr bool isNull() const { return index == 0; }
    constexpr bool operator==(const RawHandle&) const = default;
    constexpr auto operator<=>(const RawHandle&) const = default;
};

enum class HandleKind : uint8_t { Free, Object, Component };

// One table for the whole process: several worlds may coexist (one per test), and a handle names its
// target without knowing the world. Single-threaded like the rest of the game.
class HandleTable {
  public:
    static RawHandle allocate(HandleKind kind, void* target);
    // Makes every existing handle to the slot read null; the slot stays reserved until release.
    static void invalidate(RawHandle h);
    static void release(RawHandle h);
    static void* resolve(RawHandle h, HandleKind kind) {
        if (h.index == 0 || h.index > slots_.size()) return nullptr;
        const Slot& s = slots_[h.index - 1];
        return (s.generation == h.generation && s.kind == kind && s.live) ? s.target : nullptr;
    }
    static size_t liveCount();

  private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
        HandleKind kind = HandleKind::Free;
        bool live = false;
    };
    // Constant-initialised, so they exist before and outlive every object that holds a handle. Inline:
    // resolving a handle is the commonest read of the game.
    static inline std::vector<Slot> slots_;
    static inline std::vector<uint32_t> freeList_;
};

inline Object* resolveObject(RawHandle h) {
    return static_cast<Object*>(HandleTable::resolve(h, HandleKind::Object));
}
inline Component* resolveComponent(RawHandle h) {
    return static_cast<Component*>(HandleTable::resolve(h, HandleKind::Component));
}
RawHandle handleOf(const Object* o);
RawHandle handleOf(const Component* c);
RawHandle handleOf(const Transform* t);
[[noreturn]] void throwNullRef(const char* typeName);

template <class T>
struct RefTraits;

template <class T>
class Ref {
  public:
    using element_type = T;
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}
    Ref(const T* p) : h_(p ? handleOf(p) : RawHandle{}) {}
    Ref(const T& p) : h_(handleOf(&p)) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Ref(const Ref<U>& o) : h_(o.raw()) {}

    static Ref fromRaw(RawHandle h) {
        Ref r;
        r.h_ = h;
        return r;
    }

    T* get() const { return RefTraits<T>::resolve(h_); }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throwNullRef(RefTraits<T>::name());
        return p;
    }
    T& operator*() const { return *operator->(); }

    // Checked downcast: null when the target is not a U.
    template <class U>
    Ref<U> as() const {
        if constexpr (std::is_base_of_v<Component, U>) {
            if (!dynamic_cast<U*>(resolveComponent(h_))) return {};
        }
        return Ref<U>::fromRaw(h_);
    }

    RawHandle raw() const { return h_; }
    // Identity, valid even after the target is gone (lists remove stale entries by identity).
    bool same(const Ref& o) const { return h_ == o.h_; }
    bool operator==(const Ref& o) const { return h_ == o.h_; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    auto operator<=>(const Ref& o) const { return h_ <=> o.h_; }

  private:
    RawHandle h_;
};

template <>
struct RefTraits<Object> {
    static Object* resolve(RawHandle h) { return resolveObject(h); }
    static const char* name() { return "Object"; }
};
Transform* transformOfObject(Object* o);
template <>
struct RefTraits<Transform> {
    // A transform shares its object's handle.
    static Transform* resolve(RawHandle h) { return transformOfObject(resolveObject(h)); }
    static const char* name() { return "Transform"; }
};
template <class T>
struct RefTraits {
    static T* resolve(RawHandle h) {
        Component* c = resolveComponent(h);
        if constexpr (std::is_same_v<T, Component>) {
            return c;
        } else {
            return static_cast<T*>(c);  // the handle was made from a T (or checked by as<>)
        }
    }
    static const char* name() { return "Component"; }
};

}  // namespace pf

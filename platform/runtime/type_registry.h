// Registration of component types and plain records: each type declares once its name, fields (with
// defaults from its constructor) and the operations callable by name. That list drives scene loading,
// cloning, messages, delayed calls by name and state dumps.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/codec.h"
#include "platform/runtime/codec_math.h"
#include "platform/runtime/routine.h"
#include "platform/runtime/value.h"

namespace pf {

class Component;
struct RecordInfo;

struct FieldInfo {
    std::string name;
    // `holder` is the Component* of a component, or the record itself.
    std::function<Json(const void* holder, WriteCtx&)> write;
    std::function<bool(const Json&, void* holder, ReadCtx&)> read;
    // The registration of a record field or of an array of records: Json objects forget declaration order,
    // so the JSON mapper orders (and filters) their keys by it.
    RecordInfo& (*record)() = nullptr;
};

// Which frame callbacks a type overrides, so the frame skips the rest cheaply.
enum CallbackBits : uint32_t {
    kCbFixedUpdate = 1u << 0,
    kCbUpdate = 1u << 1,
    kCbLateUpdate = 1u << 2,
    kCbGui = 1u << 3,
    kCbCollision = 1u << 4,  // any of the contact hooks
    kCbTrigger = 1u << 5,    // any of the trigger hooks
};

// An operation callable by name: a plain pointer to a thunk made for the member's signature, and the
// member pointer it calls. One indirect call to the thunk, one to the member: a message stays within a few
// virtual calls' time.
class OpFn {
  public:
    using Thunk = bool (*)(const OpFn&, Component&, const Value&);

    OpFn() = default;
    template <class M>
    static OpFn make(Thunk thunk, M member, OpId id) {
        static_assert(sizeof(M) <= kStorage && std::is_trivially_copyable_v<M>);
        OpFn f;
        f.thunk_ = thunk;
        f.id_ = id;
        std::memcpy(f.storage_, &member, sizeof(M));
        return f;
    }
    explicit operator bool() const { return thunk_ != nullptr; }
    bool operator()(Component& c, const Value& v) const { return thunk_(*this, c, v); }
    template <class M>
    M member() const {
        M m;
        std::memcpy(&m, storage_, sizeof(M));
        return m;
    }
    OpId id() const { return id_; }

  private:
    static constexpr size_t kStorage = 2 * sizeof(void*);  // a member function pointer on this ABI
    Thunk thunk_ = nullptr;
    alignas(void*) unsigned char storage_[kStorage]{};
    OpId id_ = 0;
};

using RoutineFn = std::function<Routine(Component&, const Value&)>;

namespace detail {
uint32_t nextTypeId();
}

struct TypeInfo {
    // Dense and process-wide, so per-type tables can be plain vectors indexed by it.
    uint32_t id = detail::nextTypeId();
    std::string name;
    const TypeInfo* base = nullptr;
    int priority = 0;  // lower runs first
    bool registered = false;
    std::vector<FieldInfo> fields;  // base fields first, declaration order
    std::vector<OpFn> ops;          // indexed by OpId; empty function = no such operation
    std::unordered_map<OpId, RoutineFn> routines;
    std::function<std::unique_ptr<Component>()> create;
    uint32_t callbacks = 0;

    const OpFn* op(OpId id) const { return id < ops.size() && ops[id] ? &ops[id] : nullptr; }
    const FieldInfo* field(std::string_view n) const;
    bool isA(const TypeInfo& other) const;
};

struct RecordInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    const FieldInfo* field(std::string_view n) const;
};

// Converts a message argument to an operation's parameter type (an int is accepted by a float).
template <class A>
std::optional<A> convertArg(const Value& v);

namespace detail {
template <class Holder, class M>
FieldInfo makeField(std::string_view name, M Holder::*member, bool viaComponent);
template <class C, class R, class... A>
bool opThunk(const OpFn& self, Component& c, const Value& v);
template <auto Fn, class C, class R, class... A>
bool fixedOpThunk(const OpFn& self, Component& c, const Value& v);
template <class F>
struct MemberFnOf;
template <class C, class R, class... A>
struct MemberFnOf<R (C::*)(A...)> {
    using Class = C;
    static constexpr size_t arity = sizeof...(A);
    template <auto Fn>
    static constexpr OpFn::Thunk fixedThunk = &fixedOpThunk<Fn, C, R, A...>;
};
template <class... A>
struct FirstArgOf {
    using type = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
};
}  // namespace detail
template <class... A>
using FirstArg = typename detail::FirstArgOf<A...>::type;

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // Inherit the fields and operations of a registered base component type.
    template <class B>
    TypeBuilder& base();

    template <class M, class C>
    TypeBuilder& field(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        info_.fields.push_back(detail::makeField<C, M>(name, member, true));
        return *this;
    }

    template <class C, class R, class... A>
    TypeBuilder& op(std::string_view name, R (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1, "operations take at most one argument");
        static_assert(std::is_base_of_v<C, T>);
        OpId id = internOp(name);
        if (info_.ops.size() <= id) info_.ops.resize(id + 1);
        info_.ops[id] = OpFn::make(&detail::opThunk<C, R, A...>, fn, id);
        return *this;
    }
    // The same with the member known when compiling: the thunk calls it directly (what PF_OP uses).
    template <auto Fn>
    TypeBuilder& op(std::string_view name) {
        using Info = detail::MemberFnOf<decltype(Fn)>;
        static_assert(Info::arity <= 1, "operations take at most one argument");
        static_assert(std::is_base_of_v<typename Info::Class, T>);
        OpId id = internOp(name);
        if (info_.ops.size() <= id) info_.ops.resize(id + 1);
        info_.ops[id] = OpFn::make(Info::template fixedThunk<Fn>, Fn, id);
        return *this;
    }

    // A routine that can be started by name (with at most one argument).
    template <class C, class... A>
    TypeBuilder& routine(std::string_view name, Routine (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1);
        info_.routines[internOp(name)] = [fn](Component& c, const Value& v) -> Routine {
            C& self = static_cast<C&>(c);
            if constexpr (sizeof...(A) == 0) {
                return (self.*fn)();
            } else {
                auto a = convertArg<FirstArg<A...>>(v);
                if (!a) return Routine();
                return (self.*fn)(*a);
            }
        };
        return *this;
    }

  private:
    TypeInfo& info_;
};

template <class R>
class RecordBuilder {
  public:
    explicit RecordBuilder(RecordInfo& info) : info_(info) {}
    template <class M>
    RecordBuilder& field(std::string_view name, M R::*member) {
        info_.fields.push_back(detail::makeField<R, M>(name, member, false));
        return *this;
    }

  private:
    RecordInfo& info_;
};

// The process-wide list of component types by name.
class TypeRegistry {
  public:
    static TypeRegistry& instance();
    const TypeInfo* find(std::string_view name) const;
    void add(TypeInfo& t);
    std::vector<const TypeInfo*> all() const;

  private:
    std::unordered_map<std::string, TypeInfo*> byName_;
};

template <class T>
TypeInfo& typeOf();

template <class R>
RecordInfo& recordOf() {
    static RecordInfo info = [] {
        RecordInfo i;
        i.name = R::recordName();
        RecordBuilder<R> b(i);
        R::reflect(b);
        return i;
    }();
    return info;
}

namespace detail {
template <class T>
uint32_t callbackBitsOf();
}

template <class T>
TypeInfo& typeOf() {
    static TypeInfo info = [] {
        TypeInfo i;
        i.name = T::staticTypeName();
        if constexpr (!std::is_abstract_v<T>) i.create = [] { return std::unique_ptr<Component>(new T()); };
        i.callbacks = detail::callbackBitsOf<T>();
        TypeBuilder<T> b(i);
        T::reflect(b);
        return i;
    }();
    return info;
}

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::base() {
    static_assert(std::is_base_of_v<B, T>);
    const TypeInfo& bi = typeOf<B>();
    info_.base = &bi;
    // Base fields come first, as declared; the type's own entries may override operations.
    info_.fields.insert(info_.fields.begin(), bi.fields.begin(), bi.fields.end());
    if (info_.ops.size() < bi.ops.size()) info_.ops.resize(bi.ops.size());
    for (size_t i = 0; i < bi.ops.size(); ++i)
        if (bi.ops[i] && !info_.ops[i]) info_.ops[i] = bi.ops[i];
    for (auto& [k, v] : bi.routines) info_.routines.emplace(k, v);
    return *this;
}

// Adds T to the registry under its name with a frame priority (lower runs first). Idempotent.
template <class T>
const TypeInfo& registerComponent(int priority = 0) {
    TypeInfo& t = typeOf<T>();
    t.priority = priority;
    TypeRegistry::instance().add(t);
    return t;
}

// ---- records as field values ----
template <class R>
struct IsRecord {
    template <class U>
    static auto test(int) -> decltype(U::recordName(), std::true_type{});
    template <class>
    static std::false_type test(...);
    static constexpr bool value = decltype(test<R>(0))::value;
};

template <class M>
struct IsRecordArray : std::false_type {};
template <class R>
struct IsRecordArray<std::vector<R>> : IsRecord<R> {};

Json writeRecordFields(const RecordInfo& info, const void* rec, WriteCtx& c);
bool readRecordFields(const RecordInfo& info, const Json& j, void* rec, ReadCtx& c);

template <class R>
struct Codec<R, std::enable_if_t<IsRecord<R>::value>> {
    static Json write(const R& v, WriteCtx& c) { return writeRecordFields(recordOf<R>(), &v, c); }
    static bool read(const Json& j, R& v, ReadCtx& c) { return readRecordFields(recordOf<R>(), j, &v, c); }
};

// Shared records keep their identity: the first occurrence carries "$id", later ones {"$rec": id}.
template <class R>
struct Codec<std::shared_ptr<R>, std::enable_if_t<IsRecord<R>::value>> {
    static Json write(const std::shared_ptr<R>& v, WriteCtx& c) {
        if (!v) return nullptr;
        auto it = c.recordIds.find(v.get());
        if (it != c.recordIds.end()) return Json{{"$rec", it->second}};
        int64_t id = c.nextRecordId++;
        c.recordIds[v.get()] = id;
        Json j = writeRecordFields(recordOf<R>(), v.get(), c);
        j["$id"] = id;
        return j;
    }
    static bool read(const Json& j, std::shared_ptr<R>& v, ReadCtx& c) {
        if (j.is_null()) {
            v.reset();
            return true;
        }
        if (!j.is_object()) return c.fail(std::string("expected a record, got ") + jsonTypeName(j));
        if (j.contains("$rec")) {
            if (!j["$rec"].is_number_integer()) return c.fail("'$rec' must be an integer");
            auto it = c.records.find(j["$rec"].get<int64_t>());
            if (it == c.records.end()) return c.fail("unknown record id " + j["$rec"].dump());
            v = std::static_pointer_cast<R>(it->second);
            return true;
        }
        auto r = std::make_shared<R>();
        if (j.contains("$id")) {
            if (!j["$id"].is_number_integer()) return c.fail("'$id' must be an integer");
            int64_t id = j["$id"].get<int64_t>();
            if (c.records.count(id)) return c.fail("duplicate record id " + std::to_string(id));
            c.records[id] = r;
        }
        if (!readRecordFields(recordOf<R>(), j, r.get(), c)) return false;
        v = std::move(r);
        return true;
    }
};

namespace detail {
template <class C, class R, class... A>
[[gnu::always_inline]] inline bool callOp(const OpFn& self, Component& c, const Value& v, R (C::*fn)(A...)) {
    C& target = static_cast<C&>(c);
    if constexpr (sizeof...(A) == 0) {
        (target.*fn)();
        return true;
    } else {
        auto a = convertArg<FirstArg<A...>>(v);
        if (!a) {
            const std::string& name = opName(self.id());
            logOnce(LogLevel::Warning, "oparg:" + name + ":" + valueKindName(v),
                    "Operation " + name + " cannot take an argument of kind " + valueKindName(v));
            return false;
        }
        (target.*fn)(*a);
        return true;
    }
}

template <class C, class R, class... A>
bool opThunk(const OpFn& self, Component& c, const Value& v) {
    return callOp<C, R, A...>(self, c, v, self.member<R (C::*)(A...)>());
}

template <auto Fn, class C, class R, class... A>
bool fixedOpThunk(const OpFn& self, Component& c, const Value& v) {
    return callOp<C, R, A...>(self, c, v, Fn);
}

template <class Holder, class M>
FieldInfo makeField(std::string_view name, M Holder::*member, bool viaComponent) {
    FieldInfo f;
    f.name = std::string(name);
    if constexpr (IsRecord<M>::value)
        f.record = &recordOf<M>;
    else if constexpr (IsRecordArray<M>::value)
        f.record = &recordOf<typename M::value_type>;
    if (viaComponent) {
        if constexpr (std::is_base_of_v<Component, Holder>) {
            f.write = [member](const void* h, WriteCtx& c) {
                auto* self = static_cast<const Holder*>(static_cast<const Component*>(h));
                return Codec<M>::write(self->*member, c);
            };
            f.read = [member](const Json& j, void* h, ReadCtx& c) {
                auto* self = static_cast<Holder*>(static_cast<Component*>(h));
                return Codec<M>::read(j, self->*member, c);
            };
        }
    } else {
        f.write = [member](const void* h, WriteCtx& c) {
            return Codec<M>::write(static_cast<const Holder*>(h)->*member, c);
        };
        f.read = [member](const Json& j, void* h, ReadCtx& c) {
            return Codec<M>::read(j, static_cast<Holder*>(h)->*member, c);
        };
    }
    return f;
}
}  // namespace detail

}  // namespace pf

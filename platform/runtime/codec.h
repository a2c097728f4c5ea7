// JSON codecs for field values: the registration lists use them to load scenes and templates, to clone
// hierarchies and to dump state. A codec reads into an existing value so missing fields keep defaults.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/ref.h"

namespace pf {

using Json = nlohmann::json;
class Asset;
class AssetLibrary;
class Object;

struct ReadCtx {
    // Resolves an object id of the file being read (null when unknown).
    std::function<Object*(int64_t)> objectById;
    const AssetLibrary* assets = nullptr;
    // Live clones may carry references to objects outside the cloned hierarchy as raw handles.
    bool allowHandles = false;
    // Live clones carry asset fields as indexes into this list rather than by name.
    const std::vector<std::shared_ptr<Asset>>* liveAssets = nullptr;
    std::unordered_map<int64_t, std::shared_ptr<void>> records;
    std::string error;  // what went wrong, set by the failing codec

    bool fail(std::string msg) {
        if (error.empty()) error = std::move(msg);
        return false;
    }
};

struct WriteCtx {
    // The id an object has in the file being written; nullopt for objects outside it.
    std::function<std::optional<int64_t>(const Object*)> idOf;
    bool allowHandles = false;  // write outside references as raw handles (live clones)
    // Set for live clones: asset fields are appended here and written as {"$asset": index}.
    std::vector<std::shared_ptr<Asset>>* liveAssets = nullptr;
    std::unordered_map<const void*, int64_t> recordIds;
    int64_t nextRecordId = 1;
};

template <class T, class Enable = void>
struct Codec;

const char* jsonTypeName(const Json& j);

// ---- scalars ----
template <>
struct Codec<bool> {
    static Json write(const bool& v, WriteCtx&) { return v; }
    static bool read(const Json& j, bool& v, ReadCtx& c) {
        if (!j.is_boolean()) return c.fail(std::string("expected a bool, got ") + jsonTypeName(j));
        v = j.get<bool>();
        return true;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json write(const T& v, WriteCtx&) { return v; }
    static bool read(const Json& j, T& v, ReadCtx& c) {
        if (j.is_number_integer() || j.is_number_unsigned()) {
            if constexpr (std::is_signed_v<T>) {
                // The parser keeps values above the int64 range as unsigned; they fit no signed type.
                if (j.is_number_unsigned() &&
                    j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                    return c.fail("integer out of range");
                auto x = j.get<int64_t>();
                if (x < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                    x > static_cast<int64_t>(std::numeric_limits<T>::max()))
                    return c.fail("integer out of range");
                v = static_cast<T>(x);
            } else {
                if (j.is_number_integer() && j.get<int64_t>() < 0) return c.fail("integer out of range");
                auto x = j.get<uint64_t>();
                if (x > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    return c.fail("integer out of range");
                v = static_cast<T>(x);
            }
            return true;
        }
        return c.fail(std::string("expected an integer, got ") + jsonTypeName(j));
    }
};

// Non-finite floats have no JSON form: they are written as the strings "inf", "-inf" and "nan".
Json writeFloat(double v);
bool readFloat(const Json& j, double& v, ReadCtx& c);

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static Json write(const T& v, WriteCtx&) { return writeFloat(static_cast<double>(v)); }
    static bool read(const Json& j, T& v, ReadCtx& c) {
        double d;
        if (!readFloat(j, d, c)) return false;
        if (std::isfinite(d) && (d > static_cast<double>(std::numeric_limits<T>::max()) ||
                                 d < -static_cast<double>(std::numeric_limits<T>::max())))
            return c.fail("number out of range");
        v = static_cast<T>(d);
        return true;
    }
};

template <>
struct Codec<std::string> {
    static Json write(const std::string& v, WriteCtx&) { return v; }
    static bool read(const Json& j, std::string& v, ReadCtx& c) {
        if (!j.is_string()) return c.fail(std::string("expected a string, got ") + jsonTypeName(j));
        v = j.get<std::string>();
        return true;
    }
};

// ---- enums, written by name ----
template <class E>
struct EnumTable {
    static std::vector<std::pair<std::string, E>>& entries() {
        static std::vector<std::pair<std::string, E>> e;
        return e;
    }
};

template <class E>
void registerEnum(std::initializer_list<std::pair<const char*, E>> values) {
    auto& e = EnumTable<E>::entries();
    e.clear();
    for (auto& [n, v] : values) e.emplace_back(n, v);
}

// The name of an enum value for log lines; the number when the enum has no names.
template <class E>
std::string enumName(E v) {
    for (auto& [n, x] : EnumTable<E>::entries())
        if (x == v) return n;
    return std::to_string(static_cast<long long>(v));
}

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static Json write(const E& v, WriteCtx&) {
        auto& e = EnumTable<E>::entries();
        if (e.empty()) return static_cast<long long>(v);
        for (auto& [n, x] : e)
            if (x == v) return n;
        return static_cast<long long>(v);
    }
    static bool read(const Json& j, E& v, ReadCtx& c) {
        auto& e = EnumTable<E>::entries();
        if (j.is_string()) {
            for (auto& [n, x] : e)
                if (n == j.get<std::string>()) {
                    v = x;
                    return true;
                }
            return c.fail("unknown enum value '" + j.get<std::string>() + "'");
        }
        if (e.empty() && j.is_number_integer()) {
            using U = std::underlying_type_t<E>;
            U raw{};
            if (!Codec<U>::read(j, raw, c)) return false;
            v = static_cast<E>(raw);
            return true;
        }
        return c.fail(std::string("expected an enum name, got ") + jsonTypeName(j));
    }
};

// ---- arrays ----
template <class T>
struct Codec<std::vector<T>> {
    static Json write(const std::vector<T>& v, WriteCtx& c) {
        Json a = Json::array();
        for (const auto& x : v) a.push_back(Codec<T>::write(x, c));
        return a;
    }
    static bool read(const Json& j, std::vector<T>& v, ReadCtx& c) {
        if (!j.is_array()) return c.fail(std::string("expected an array, got ") + jsonTypeName(j));
        std::vector<T> out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            T x{};
            if (!Codec<T>::read(j[i], x, c)) {
                // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
                c.error = std::string("[").append(std::to_string(i)).append("]: ") + c.error;
                return false;
            }
            out.push_back(std::move(x));
        }
        v = std::move(out);
        return true;
    }
};

// ---- references ----
// {"ref": id} names an object of the file; {"ref": id, "component": "Type"} its first component of that
// type (with "index" for a later one); null is an empty reference.
bool readObjectRef(const Json& j, Object*& out, ReadCtx& c);
Json writeObjectRef(const Object* o, WriteCtx& c);

template <>
struct Codec<Ref<Object>> {
    static Json write(const Ref<Object>& v, WriteCtx& c) { return writeObjectRef(v.get(), c); }
    static bool read(const Json& j, Ref<Object>& v, ReadCtx& c);
};
template <>
struct Codec<Ref<Transform>> {
    static Json write(const Ref<Transform>& v, WriteCtx& c);
    static bool read(const Json& j, Ref<Transform>& v, ReadCtx& c);
};

Json writeComponentRef(const Component* comp, WriteCtx& c);
// Reads a component reference; `accept` tells whether a candidate has the wanted C++ type.
bool readComponentRef(const Json& j, Component*& out, ReadCtx& c, bool (*accept)(const Component*));

template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static Json write(const Ref<T>& v, WriteCtx& c) { return writeComponentRef(v.get(), c); }
    static bool read(const Json& j, Ref<T>& v, ReadCtx& c) {
        Component* comp = nullptr;
        if (!readComponentRef(j, comp, c,
                              [](const Component* x) { return dynamic_cast<const T*>(x) != nullptr; }))
            return false;
        v = Ref<T>(static_cast<T*>(comp));
        return true;
    }
};

}  // namespace pf

// The single argument a message, delayed call or named routine may carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/math/vector.h"
#include "platform/runtime/ref.h"

namespace pf {

using Value = std::variant<std::monostate, bool, int, float, std::string, Vec3, Ref<Object>, Ref<Transform>,
                           Ref<Component>>;

const char* valueKindName(const Value& v);

// Interned operation names: interned once, then dispatch is an index into a per-type table.
using OpId = uint32_t;
OpId internOp(std::string_view name);
const std::string& opName(OpId id);
size_t opCount();

namespace detail {
struct OpAddressSlot {
    const char* address = nullptr;
    const char* name = nullptr;  // the interned characters
    size_t length = 0;
    OpId id = 0;
};
inline OpAddressSlot opAddressSlots[512];
// `size` bounds the characters read (an array's size); the name ends at the first zero.
OpId internOpAtAddress(const char* name, OpAddressSlot& slot, size_t size = SIZE_MAX);
}  // namespace detail

// The same for a C string, remembered by its address: a literal at a call site is hashed once; later calls
// compare its characters with the interned name (the address may be a buffer that now holds another name).
inline OpId internOpCString(const char* name) {
    detail::OpAddressSlot& s = detail::opAddressSlots[(reinterpret_cast<uintptr_t>(name) >> 2) % 512];
    if (s.address == name)
        for (const char *a = name, *b = s.name; *a == *b; ++a, ++b)
            if (!*a) return s.id;
    return detail::internOpAtAddress(name, s);
}

// A character array of `size` bytes (a literal: the name and its terminating zero).
inline OpId internOpArray(const char* name, size_t size) {
    detail::OpAddressSlot& s = detail::opAddressSlots[(reinterpret_cast<uintptr_t>(name) >> 2) % 512];
    if (s.address == name && s.length + 1 == size && std::memcmp(name, s.name, size) == 0) return s.id;
    return detail::internOpAtAddress(name, s, size);
}

// A name interned at construction; keep one as a static where a message is sent every frame.
struct Op {
    OpId id;
    // A literal: its length is known, so checking the remembered address costs one compare of N bytes.
    template <size_t N>
    Op(const char (&name)[N]) : id(internOpArray(name, N)) {}
    template <class P>
    requires std::is_same_v<P, const char*> || std::is_same_v<P, char*> Op(P name)
        : id(internOpCString(name)) {}
    Op(std::string_view name) : id(internOp(name)) {}
    Op(const std::string& name) : id(internOp(name)) {}
};

}  // namespace pf

// The single argument a message, delayed call or named routine may carry.
#pragma once

#include <string>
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

// A name interned at construction; keep one as a static where a message is sent every frame.
struct Op {
    OpId id;
    Op(const char* name) : id(internOp(name)) {}
    Op(std::string_view name) : id(internOp(name)) {}
    Op(const std::string& name) : id(internOp(name)) {}
};

}  // namespace pf

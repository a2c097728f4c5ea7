/*
 * Turns scalars and references into JSON and back for the codecs declared in the header. Reading
 * goes through one resolver, refTarget, which turns JSON into an object pointer; the object,
 * transform and component readers then take what they need from that object. Writing mirrors this:
 * each reference is first written as its object, and a component adds its type name and a position
 * to it. Failures are recorded in the read context and come back as false, so callers only pass
 * the result on.
 */
#include "platform/runtime/codec.h"

#include <cmath>
#include <limits>

#include "platform/runtime/object.h"

namespace pf {

// The words carry their article because callers append them straight after "got ", as in "expected
// a bool, got an array". Binary or discarded values end in the default.
const char* jsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

Json writeFloat(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

// Integers are accepted too, so 3 reads as 3.0. The three strings must match exactly: "NaN" or
// "+inf" is an error.
bool readFloat(const Json& j, double& v, ReadCtx& c) {
    if (j.is_number()) {
        v = j.get<double>();
        // Numbers past the double range are refused by the reader; this keeps every finite value finite.
        if (!std::isfinite(v)) return c.fail("number out of range");
        return true;
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan")
            v = std::nan("");
        else if (s == "inf")
            v = INFINITY;
        else if (s == "-inf")
            v = -INFINITY;
        else
            return c.fail("expected a number, got the string '" + s + "'");
        return true;
    }
    return c.fail(std::string("expected a number, got ") + jsonTypeName(j));
}

namespace {
// True does not mean an object was found: null and a handle whose object is gone both succeed with
// `out` empty, so callers must check it. An id that is not known is an error instead.
bool refTarget(const Json& j, Object*& out, ReadCtx& c) {
    out = nullptr;
    if (j.is_null()) return true;
    if (!j.is_object()) return c.fail(std::string("expected a reference, got ") + jsonTypeName(j));
    if (j.contains("$handle")) {
        if (!c.allowHandles) return c.fail("raw handles are not allowed in files");
        const Json& h = j["$handle"];
        // Each half must fit 32 bits before it is narrowed: 4294967295 passes, while 4294967296
        // and -1 are refused rather than wrapped into some other handle.
        auto part = [](const Json& x) {
            return x.is_number_unsigned() && x.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
        };
        if (!h.is_array() || h.size() != 2 || !part(h[0]) || !part(h[1])) return c.fail("bad handle");
        out = resolveObject({h[0].get<uint32_t>(), h[1].get<uint32_t>()});
        return true;  // an outside object that is gone stays an empty reference
    }
    if (!j.contains("ref")) return c.fail("a reference needs \"ref\"");
    const Json& id = j["ref"];
    if (!id.is_number_integer()) return c.fail("\"ref\" must be an object id");
    // With no lookup function set, each id counts as unknown.
    out = c.objectById ? c.objectById(id.get<int64_t>()) : nullptr;
    if (!out) return c.fail("unknown object id " + id.dump());
    return true;
}
}  // namespace

bool readObjectRef(const Json& j, Object*& out, ReadCtx& c) {
    return refTarget(j, out, c);
}

// An id inside the written file wins over a raw handle, so a cloned hierarchy points at its own
// copies and only references leading out of it use handles.
Json writeObjectRef(const Object* o, WriteCtx& c) {
    if (!o) return nullptr;
    if (c.idOf) {
        if (auto id = c.idOf(o)) return Json{{"ref", *id}};
    }
    if (c.allowHandles) {
        RawHandle h = o->handle();
        // The nested braces make an object with one key whose value is the array [index,
        // generation], the shape refTarget checks for.
        return Json{{"$handle", {h.index, h.generation}}};
    }
    return nullptr;  // outside what is written: saved as empty
}

bool Codec<Ref<Object>>::read(const Json& j, Ref<Object>& v, ReadCtx& c) {
    Object* o;
    if (!refTarget(j, o, c)) return false;
    v = Ref<Object>(o);
    return true;
}

Json Codec<Ref<Transform>>::write(const Ref<Transform>& v, WriteCtx& c) {
    Transform* t = v.get();
    return writeObjectRef(t ? &t->object() : nullptr, c);
}

// An object stands for its transform in JSON, so the reader resolves the object and takes the
// transform from it.
bool Codec<Ref<Transform>>::read(const Json& j, Ref<Transform>& v, ReadCtx& c) {
    Object* o;
    if (!refTarget(j, o, c)) return false;
    v = o ? Ref<Transform>(&o->transform()) : Ref<Transform>();
    return true;
}

Json writeComponentRef(const Component* comp, WriteCtx& c) {
    if (!comp) return nullptr;
    Json j = writeObjectRef(&comp->object(), c);
    // Adding "component" to a null would turn it into an object without "ref", which the reader
    // refuses.
    if (j.is_null()) return j;
    j["component"] = comp->typeInfo().name;
    // Counted the way readComponentRef looks it up: written components of this type or a derived one.
    int index = 0;
    for (auto& other : comp->object().components()) {
        if (other.get() == comp) break;
        if (!other->isPendingDestroy() && other->typeInfo().isA(comp->typeInfo())) ++index;
    }
    // For components A, B, A the last one gets index 1; the first A gets none, which reads as 0.
    if (index > 0) j["index"] = index;
    return j;
}

bool readComponentRef(const Json& j, Component*& out, ReadCtx& c, bool (*accept)(const Component*)) {
    out = nullptr;
    Object* o;
    if (!refTarget(j, o, c)) return false;
    if (!o) return true;
    // Counted down over the object's components, so anything past their number simply finds none.
    size_t index = 0;
    if (j.contains("index")) {
        const Json& ix = j["index"];
        if (!ix.is_number_integer()) return c.fail("\"index\" must be an integer");
        if (!ix.is_number_unsigned() && ix.get<int64_t>() < 0)
            return c.fail("\"index\" must not be negative");
        // Checked before narrowing to size_t, so a huge number cannot be cut down to a valid
        // index.
        if (ix.get<uint64_t>() >= o->components().size())
            return c.fail("object '" + o->name() + "' has no such component");
        index = static_cast<size_t>(ix.get<uint64_t>());
    }
    const TypeInfo* named = nullptr;
    if (j.contains("component")) {
        if (!j["component"].is_string()) return c.fail("\"component\" must be a type name");
        named = TypeRegistry::instance().find(j["component"].get<std::string>());
        if (!named) return c.fail("unknown component type '" + j["component"].get<std::string>() + "'");
    }
    for (auto& comp : o->components()) {
        // Both tests must pass: the named type narrows the search, and `accept` guarantees the C++
        // type the caller casts to. Without a name `accept` decides alone.
        if (named && !comp->typeInfo().isA(*named)) continue;
        if (!accept(comp.get())) continue;
        // With index 1 the first match only lowers it to 0 and the second match is returned.
        if (index-- == 0) {
            out = comp.get();
            return true;
        }
    }
    return c.fail("object '" + o->name() + "' has no such component");
}

}  // namespace pf

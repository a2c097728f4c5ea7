/*
 * Lookups over the registered types and their fields, and the mapping of records to and from JSON.
 * Both directions walk a record's field list and call each field's own write or read function, so
 * a nested record comes back through the same two functions.
 */
#include "platform/runtime/type_registry.h"

#include "platform/runtime/object.h"

namespace pf {

uint32_t detail::nextTypeId() {
    static uint32_t next = 0;
    return next++;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
    // The first match wins; base fields are placed first, so they hide a later field of the same
    // name.
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

bool TypeInfo::isA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

const FieldInfo* RecordInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry r;
    return r;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

void TypeRegistry::add(TypeInfo& t) {
    t.registered = true;
    // Only the pointer is kept, so the TypeInfo must outlive its entry. Adding another type under
    // the same name replaces the earlier one.
    byName_[t.name] = &t;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t);
    return out;
}

Json writeRecordFields(const RecordInfo& info, const void* rec, WriteCtx& c) {
    Json j = Json::object();
    for (auto& f : info.fields) j[f.name] = f.write(rec, c);
    return j;
}

bool readRecordFields(const RecordInfo& info, const Json& j, void* rec, ReadCtx& c) {
    if (!j.is_object()) return c.fail("expected a " + info.name + " record, got " + jsonTypeName(j));
    // Unknown keys are rejected before any field is read, so this failure leaves the record
    // untouched.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "$id" && !info.field(it.key()))
            return c.fail("unknown field '" + it.key() + "' of record " + info.name);
    // Declaration order, the order they are written in: a shared record's "$id" comes before its "$rec"s.
    for (const FieldInfo& f : info.fields) {
        auto it = j.find(f.name);
        // An absent field keeps the value the record already holds.
        if (it == j.end()) continue;
        if (!f.read(*it, rec, c)) {
            // Each level prepends its name, giving a path such as "a: b: ...". Fields read before
            // the failure keep their new values.
            c.error = f.name + ": " + c.error;
            return false;
        }
    }
    return true;
}

}  // namespace pf

// The JSON object mapper over the registration lists: records (PF_RECORD with reflect) and components.
//
// toJson writes fields in declaration order, nested records and arrays of records included, without any
// white space: {"games":[{"key":"k","value":"v"}]}. Values keep the form their codec gives them (vectors
// as arrays, references to objects as null since there are no object ids outside a scene file).
//
// fromJson leaves fields missing from the text at their current values (the defaults of a fresh record),
// ignores fields the registration does not know, at every depth (remote lists grow new fields), and refuses
// a value of the wrong type with a message naming the field ("games: [1]: key: expected a string, got an
// integer"). A refused text changes nothing. Nothing throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/type_registry.h"

namespace pf {

class Component;

// The untyped core the templates below forward to.
std::string recordToJson(const RecordInfo& info, const void* record);
std::string recordsToJson(const RecordInfo& info, const std::vector<const void*>& records);
// Reads into `record` in place; the templates read into a copy so a refused text changes nothing.
bool recordFromJson(std::string_view text, const RecordInfo& info, void* record, std::string* error);
// Each element of a JSON array is read into the fresh record `append` adds (so missing fields keep its
// defaults); the record is read before the next call.
bool recordsFromJson(std::string_view text, const RecordInfo& info, const std::function<void*()>& append,
                     std::string* error);

template <class R>
requires IsRecord<R>::value std::string toJson(const R& record) {
    return recordToJson(recordOf<R>(), &record);
}

template <class R>
requires IsRecord<R>::value std::string toJson(const std::vector<R>& records) {
    std::vector<const void*> ptrs;
    ptrs.reserve(records.size());
    for (const R& r : records) ptrs.push_back(&r);
    return recordsToJson(recordOf<R>(), ptrs);
}

std::string toJson(const Component& component);

// `error` (when given) receives the reason on failure; the reason is also logged as a warning.
template <class R>
requires IsRecord<R>::value bool fromJson(std::string_view text, R& record, std::string* error = nullptr) {
    R copy = record;
    if (!recordFromJson(text, recordOf<R>(), &copy, error)) return false;
    record = std::move(copy);
    return true;
}

// A JSON array of records; `records` is replaced on success and left alone on failure.
template <class R>
requires IsRecord<R>::value bool fromJson(std::string_view text, std::vector<R>& records,
                                          std::string* error = nullptr) {
    std::vector<R> out;
    if (!recordsFromJson(
            text, recordOf<R>(), [&out]() -> void* { return &out.emplace_back(); }, error))
        return false;
    records = std::move(out);
    return true;
}

bool fromJson(std::string_view text, Component& component, std::string* error = nullptr);

}  // namespace pf

/*
 * Turns records and components into compact JSON and back by walking their registered field lists.
 * Writing asks each field's codec for a Json value, then prints it with the nested record's own
 * list deciding key order. Reading parses the text, prunes unknown keys and hands the values that
 * are present to their codecs, stopping at the first refusal. Codec exceptions end here: writers
 * log and return an empty string, readers log and return false.
 */
#include "platform/net/json_mapper.h"

#include <memory>

#include "platform/base/json_read.h"
#include "platform/base/log.h"
#include "platform/runtime/object.h"

namespace pf {

namespace {

using Fields = std::vector<FieldInfo>;

const FieldInfo* findField(const Fields& fields, std::string_view name) {
    for (const FieldInfo& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// Null for a field that is not a record. For an array of records the list describes one element,
// because emit() and prune() pass it through arrays unchanged.
const Fields* nestedFields(const FieldInfo& f) {
    return f.record ? &f.record().fields : nullptr;
}

// Text from the web may not be valid UTF-8: bad bytes become U+FFFD instead of an exception.
void emitScalar(const Json& j, std::string& out) {
    out += j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Json objects keep their keys sorted; `fields` (when known) restores declaration order. Keys it does not
// list (none for plain records) follow in sorted order.
void emit(const Json& j, const Fields* fields, std::string& out) {
    if (j.is_array()) {
        out += '[';
        for (size_t i = 0; i < j.size(); ++i) {
            if (i) out += ',';
            emit(j[i], fields, out);
        }
        out += ']';
        return;
    }
    if (!j.is_object()) {
        emitScalar(j, out);
        return;
    }
    out += '{';
    bool first = true;
    // Both loops below add members through this lambda, so `first` places the commas correctly
    // even when declared fields are absent from the object.
    auto member = [&](const std::string& key, const Json& value, const Fields* inner) {
        if (!first) out += ',';
        first = false;
        emitScalar(Json(key), out);
        out += ':';
        emit(value, inner, out);
    };
    // With fields key, value and an object holding extra, key, value, the output order is key,
    // value, extra.
    if (fields)
        for (const FieldInfo& f : *fields) {
            auto it = j.find(f.name);
            if (it != j.end()) member(f.name, *it, nestedFields(f));
        }
    // Unlisted keys go down with a null list, so objects inside them stay in sorted order.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!fields || !findField(*fields, it.key())) member(it.key(), *it, nullptr);
    out += '}';
}

// The top level follows the field list directly, without a lookup, so a field whose codec gives
// null still appears. The context keeps its defaults, unlike the one fromJson() uses to save old
// values.
std::string writeFields(const Fields& fields, const void* holder) {
    WriteCtx c;
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        emitScalar(Json(fields[i].name), out);
        out += ':';
        emit(fields[i].write(holder, c), nestedFields(fields[i]), out);
    }
    out += '}';
    return out;
}

// Drops keys the registration does not know, at every depth, so the record codecs (which refuse unknown
// keys in scene files) see only their own fields.
void prune(Json& j, const Fields* fields) {
    // Handles a top-level array too, which lets recordsFromJson() pass the field list of one
    // element.
    if (j.is_array()) {
        for (Json& e : j) prune(e, fields);
        return;
    }
    // Below a field that is not a record nothing is dropped: its codec gets the value whole.
    if (!fields || !j.is_object()) return;
    for (auto it = j.begin(); it != j.end();) {
        const FieldInfo* f = findField(*fields, it.key());
        if (!f) {
            // erase() returns the next member, so advancing here as well would skip one.
            it = j.erase(it);
            continue;
        }
        prune(it.value(), nestedFields(*f));
        ++it;
    }
}

// Accepts JSON of whatever shape; the callers check for an object or an array afterwards.
bool parse(std::string_view text, const Fields& fields, Json& out, std::string& error) {
    if (auto err = parseJsonText(text, out)) {
        error = *err;
        return false;
    }
    prune(out, &fields);
    return true;
}

// Runs in declaration order, not text order. On a refusal the earlier fields are already written
// to `holder`, so the caller must discard or restore it.
bool readFields(const Json& j, const Fields& fields, void* holder, ReadCtx& c, std::string& error) {
    if (!j.is_object()) {
        error = std::string("expected an object, got ") + jsonTypeName(j);
        return false;
    }
    for (const FieldInfo& f : fields) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        if (!f.read(*it, holder, c)) {
            error = f.name + ": " + c.error;
            return false;
        }
    }
    return true;
}

// The result is false in each case, so callers can log, fill `error` (which may be null) and fail
// in one return statement.
bool refuse(const std::string& typeName, const std::string& why, std::string* error) {
    logWarning("JSON for " + typeName + " refused: " + why);
    if (error) *error = why;
    return false;
}

template <class F>
bool contained(const std::string& typeName, std::string* error, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        return refuse(typeName, e.what(), error);
    }
}

}  // namespace

// An empty result means failure and nothing else: a record without fields still gives "{}".
std::string recordToJson(const RecordInfo& info, const void* record) {
    try {
        return writeFields(info.fields, record);
    } catch (const std::exception& e) {
        logError("JSON for " + info.name + " could not be written: " + e.what());
        return {};
    }
}

std::string recordsToJson(const RecordInfo& info, const std::vector<const void*>& records) {
    std::string out = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) out += ',';
        std::string one = recordToJson(info, records[i]);
        // One failed record fails the whole array, so positions never shift; an empty list gives
        // "[]".
        if (one.empty()) return {};
        out += one;
    }
    out += ']';
    return out;
}

std::string toJson(const Component& component) {
    const TypeInfo& t = component.type();
    try {
        return writeFields(t.fields, &component);
    } catch (const std::exception& e) {
        logError("JSON for " + t.name + " could not be written: " + e.what());
        return {};
    }
}

bool recordFromJson(std::string_view text, const RecordInfo& info, void* record, std::string* error) {
    return contained(info.name, error, [&] {
        Json j;
        std::string why;
        ReadCtx c;
        // readFields() runs only after a successful parse; whichever fails leaves its reason in
        // `why`.
        if (!parse(text, info.fields, j, why) || !readFields(j, info.fields, record, c, why))
            return refuse(info.name, why, error);
        return true;
    });
}

bool recordsFromJson(std::string_view text, const RecordInfo& info, const std::function<void*()>& append,
                     std::string* error) {
    return contained(info.name, error, [&] {
        Json j;
        std::string why;
        if (!parse(text, info.fields, j, why)) return refuse(info.name, why, error);
        if (!j.is_array())
            return refuse(info.name, std::string("expected an array, got ") + jsonTypeName(j), error);
        for (size_t i = 0; i < j.size(); ++i) {
            ReadCtx c;
            // append() is called just before its record is read, so the pointer need not survive
            // growth of the caller's vector. A bad second element is reported as "[1]: " plus the
            // field's message.
            if (!readFields(j[i], info.fields, append(), c, why))
                // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
                return refuse(info.name, std::string("[").append(std::to_string(i)).append("]: ") + why,
                              error);
        }
        return true;
    });
}

bool fromJson(std::string_view text, Component& component, std::string* error) {
    const TypeInfo& t = component.type();
    return contained(t.name, error, [&] {
        Json j;
        std::string why;
        if (!parse(text, t.fields, j, why)) return refuse(t.name, why, error);
        if (!j.is_object())
            return refuse(t.name, std::string("expected an object, got ") + jsonTypeName(j), error);
        // A component cannot be copied: fields read before a refused one get their old values back, through
        // the same codecs a live clone uses (handles and live assets keep references exact).
        std::vector<std::shared_ptr<Asset>> assets;
        WriteCtx save;
        save.allowHandles = true;
        save.liveAssets = &assets;
        std::vector<std::pair<const FieldInfo*, Json>> before;
        ReadCtx c;
        for (const FieldInfo& f : t.fields) {
            auto it = j.find(f.name);
            if (it == j.end()) continue;
            // Saved before the read, so the refused field is restored too. If the second of three
            // fields is refused, `before` holds the first two and the third was never touched.
            before.emplace_back(&f, f.write(&component, save));
            if (f.read(*it, &component, c)) continue;
            why = f.name + ": " + c.error;
            ReadCtx restore;
            restore.allowHandles = true;
            restore.liveAssets = &assets;
            for (auto& [field, old] : before) field->read(old, &component, restore);
            return refuse(t.name, why, error);
        }
        return true;
    });
}

}  // namespace pf

// The JSON form of a controller (docs/animator-format.md): read into a definition with the JSON types
// checked, then built by AnimatorController::create, whose errors use the same field paths.
#include <initializer_list>

#include "platform/anim/animator_controller.h"
#include "platform/scene/scene_io.h"

namespace pf {

namespace {

// The version check in parseAnimatorController accepts 1 up to this number, so for now only 1
// passes. A file without a version skips the check.
constexpr int kFormatVersion = 1;
// Far above what a person needs; a file past them is broken or hostile, not ambitious.
constexpr size_t kMaxClips = 4096;
constexpr size_t kMaxBones = 256;  // curves of one clip
constexpr size_t kMaxKeys = 4096;  // keys of one curve

// An empty path stands for the document root, so join("", "layers") gives "layers" with no leading
// dot, while join("layers[0]", "name") gives "layers[0].name".
std::string join(const std::string& at, std::string_view key) {
    return at.empty() ? std::string(key) : at + "." + std::string(key);
}

std::string indexed(const std::string& at, size_t i) {
    return at + "[" + std::to_string(i) + "]";
}

// Typed access to JSON fields, sharing one error for a whole load. The readers below stop at the
// first failure and return false or null, so the message names the field that broke first.
class Reader {
  public:
    std::string error;

    // Keeps the first message and ignores later ones. It always returns false, so a caller can
    // report and leave in one statement.
    bool fail(const std::string& at, const std::string& msg) {
        if (error.empty()) error = at.empty() ? msg : at + ": " + msg;
        return false;
    }

    // An object whose keys are all in `allowed` (a misspelt key would otherwise be a silent default).
    bool object(const Json& j, const std::string& at, std::initializer_list<std::string_view> allowed) {
        // This test has to come before the loop, because key() works only on iterators of an
        // object.
        if (!j.is_object()) return fail(at, std::string("expected an object, got ") + jsonTypeName(j));
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (std::string_view k : allowed) known = known || it.key() == k;
            if (!known) return fail(join(at, it.key()), "unknown field");
        }
        return true;
    }

    // Null means the key is absent; an error is recorded only if it was required. The pointer
    // refers into the document, so it is good only while that document lives unchanged.
    const Json* member(const Json& obj, std::string_view key, const std::string& at, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) fail(join(at, key), "missing");
            return nullptr;
        }
        return &*it;
    }

    // Each reader leaves `out` unchanged when the key is absent and not required.
    bool string(const Json& obj, std::string_view key, const std::string& at, std::string& out,
                bool required) {
        const Json* j = member(obj, key, at, required);
        // A null here is either an optional key left out, which is fine, or a required one, for
        // which member has just set the error. The test tells them apart only if no older error is
        // pending, so callers must stop at the first failure.
        if (!j) return error.empty();
        if (!j->is_string())
            return fail(join(at, key), std::string("expected a string, got ") + jsonTypeName(*j));
        out = j->get<std::string>();
        return true;
    }
    bool number(const Json& obj, std::string_view key, const std::string& at, double& out, bool required) {
        const Json* j = member(obj, key, at, required);
        if (!j) return error.empty();
        if (!j->is_number())
            return fail(join(at, key), std::string("expected a number, got ") + jsonTypeName(*j));
        out = j->get<double>();
        return true;
    }
    bool number(const Json& obj, std::string_view key, const std::string& at, float& out, bool required) {
        // Seeding the double with the current value means an absent key writes the same default
        // back.
        double d = out;
        if (!number(obj, key, at, d, required)) return false;
        out = static_cast<float>(d);
        return true;
    }
    bool boolean(const Json& obj, std::string_view key, const std::string& at, bool& out) {
        const Json* j = member(obj, key, at, false);
        // Booleans are never required, so absence is success without looking at the error.
        if (!j) return true;
        if (!j->is_boolean())
            return fail(join(at, key), std::string("expected a bool, got ") + jsonTypeName(*j));
        out = j->get<bool>();
        return true;
    }
    // Null has two meanings for an optional array: absent, or present with the wrong type. Callers
    // must check error afterwards to tell which. For a required array null is always a failure.
    const Json* array(const Json& obj, std::string_view key, const std::string& at, bool required) {
        const Json* j = member(obj, key, at, required);
        if (!j) return nullptr;
        if (!j->is_array()) {
            fail(join(at, key), std::string("expected an array, got ") + jsonTypeName(*j));
            return nullptr;
        }
        return j;
    }
};

bool readParam(Reader& r, const Json& j, const std::string& at, AnimParamDef& p) {
    if (!r.object(j, at, {"name", "type", "default"})) return false;
    std::string type;
    if (!r.string(j, "name", at, p.name, true) || !r.string(j, "type", at, type, true)) return false;
    if (type == "float")
        p.type = AnimParamType::Float;
    else if (type == "int")
        p.type = AnimParamType::Int;
    else if (type == "bool")
        p.type = AnimParamType::Bool;
    else if (type == "trigger")
        p.type = AnimParamType::Trigger;
    else
        return r.fail(join(at, "type"), "unknown type '" + type + "' (float, int, bool or trigger)");
    // With no default the value stays 0 from AnimParamDef, which serves each type: zero, false or
    // unset.
    if (!j.contains("default")) return true;
    const Json& d = j["default"];
    const std::string dat = join(at, "default");
    switch (p.type) {
        case AnimParamType::Float:
            if (!d.is_number()) return r.fail(dat, std::string("expected a number, got ") + jsonTypeName(d));
            p.defaultValue = d.get<double>();
            return true;
        case AnimParamType::Int:
            // The test looks at how the number was written: 3 passes, but 3.0 is stored as
            // floating point and is refused.
            if (!d.is_number_integer())
                return r.fail(dat, std::string("expected an integer, got ") + jsonTypeName(d));
            p.defaultValue = static_cast<double>(d.get<int64_t>());
            return true;
        case AnimParamType::Bool:
            if (!d.is_boolean()) return r.fail(dat, std::string("expected a bool, got ") + jsonTypeName(d));
            p.defaultValue = d.get<bool>() ? 1 : 0;
            return true;
        case AnimParamType::Trigger:
            return r.fail(dat, "a trigger has no default (it starts unset)");
    }
    return true;
}

bool readState(Reader& r, const Json& j, const std::string& at, AnimStateDef& s) {
    // The chain runs left to right and stops at the first failure, so the object check guards the
    // reads after it. Only name and length are required; the others keep the defaults of
    // AnimStateDef.
    return r.object(j, at, {"name", "length", "loop", "speed", "clip"}) &&
           r.string(j, "name", at, s.name, true) && r.number(j, "length", at, s.length, true) &&
           r.boolean(j, "loop", at, s.loop) && r.number(j, "speed", at, s.speed, false) &&
           r.string(j, "clip", at, s.clip, false);
}

// A curve's keys: [time, x, y, z] each.
bool readKeys(Reader& r, const Json& obj, std::string_view key, const std::string& at,
              std::vector<AnimKeyDef>& out) {
    const Json* keys = r.array(obj, key, at, false);
    // An absent curve succeeds and leaves the list empty, so a bone may have a rotation alone or a
    // position alone.
    if (!keys) return r.error.empty();
    const std::string kat = join(at, key);
    // A curve that is present must hold a key, so after a successful read an empty list means only
    // that the curve was left out.
    if (keys->empty()) return r.fail(kat, "needs at least one key");
    if (keys->size() > kMaxKeys) return r.fail(kat, "more than " + std::to_string(kMaxKeys) + " keys");
    for (size_t i = 0; i < keys->size(); ++i) {
        const Json& k = (*keys)[i];
        if (!k.is_array() || k.size() != 4)
            return r.fail(indexed(kat, i), "expected [time, x, y, z], got " +
                                               (k.is_array() ? std::to_string(k.size()) + " values"
                                                             : std::string(jsonTypeName(k))));
        float v[4];
        for (size_t c = 0; c < 4; ++c) {
            // The path carries both indices: a string as the x of the sixth key is reported at a
            // path such as "clips[0].bones[2].rotation[5][1]".
            if (!k[c].is_number())
                return r.fail(indexed(indexed(kat, i), c),
                              std::string("expected a number, got ") + jsonTypeName(k[c]));
            v[c] = k[c].get<float>();
        }
        out.push_back({v[0], {v[1], v[2], v[3]}});
    }
    return true;
}

bool readClip(Reader& r, const Json& j, const std::string& at, AnimClipDef& c) {
    if (!r.object(j, at, {"name", "bones"}) || !r.string(j, "name", at, c.name, true)) return false;
    const Json* bones = r.array(j, "bones", at, true);
    if (!bones) return false;
    if (bones->size() > kMaxBones) return r.fail(join(at, "bones"), "more than " + std::to_string(kMaxBones));
    for (size_t i = 0; i < bones->size(); ++i) {
        const std::string bat = indexed(join(at, "bones"), i);
        const Json& b = (*bones)[i];
        // Made anew for each bone, because readKeys appends to the lists it is given.
        AnimBoneCurveDef curve;
        if (!r.object(b, bat, {"bone", "rotation", "position"}) ||
            !r.string(b, "bone", bat, curve.bone, true) || !readKeys(r, b, "rotation", bat, curve.rotation) ||
            !readKeys(r, b, "position", bat, curve.position))
            return false;
        c.bones.push_back(std::move(curve));
    }
    return true;
}

bool readCondition(Reader& r, const Json& j, const std::string& at, AnimConditionDef& c) {
    if (!r.object(j, at, {"parameter", "op", "value"})) return false;
    std::string op;
    if (!r.string(j, "parameter", at, c.parameter, true) || !r.string(j, "op", at, op, true)) return false;
    static const std::pair<const char*, AnimConditionOp> kOps[] = {
        {"greater", AnimConditionOp::Greater}, {"less", AnimConditionOp::Less},
        {"equals", AnimConditionOp::Equals},   {"notEqual", AnimConditionOp::NotEqual},
        {"if", AnimConditionOp::If},           {"ifNot", AnimConditionOp::IfNot}};
    // A separate flag is needed because c.op already starts as If, so its value alone can't show
    // whether a name matched.
    bool found = false;
    for (auto& [name, value] : kOps)
        if (op == name) {
            c.op = value;
            found = true;
        }
    if (!found)
        return r.fail(join(at, "op"), "unknown op '" + op + "' (greater, less, equals, notEqual, if, ifNot)");
    // The op decides whether a value belongs. "if" and "ifNot" refuse one instead of ignoring it;
    // the other four require one.
    const bool takesValue = c.op != AnimConditionOp::If && c.op != AnimConditionOp::IfNot;
    if (!takesValue) {
        if (j.contains("value")) return r.fail(join(at, "value"), op + " takes no value");
        return true;
    }
    // Any number passes at this point. Whether it suits the parameter can't be told here, where
    // only the parameter's name is known.
    return r.number(j, "value", at, c.value, true);
}

bool readTransition(Reader& r, const Json& j, const std::string& at, AnimTransitionDef& t) {
    if (!r.object(j, at, {"from", "to", "conditions", "exitTime", "duration", "canTransitionToSelf"}))
        return false;
    if (!r.string(j, "from", at, t.from, true) || !r.string(j, "to", at, t.to, true)) return false;
    // The optional is set only when the key is there, so an exit time of 0 stays distinct from
    // none. An explicit null counts as present and fails as not a number.
    if (j.contains("exitTime")) {
        float e = 0;
        if (!r.number(j, "exitTime", at, e, true)) return false;
        t.exitTime = e;
    }
    if (!r.number(j, "duration", at, t.duration, false) ||
        !r.boolean(j, "canTransitionToSelf", at, t.canTransitionToSelf))
        return false;
    const std::string cat = join(at, "conditions");
    if (const Json* cs = r.array(j, "conditions", at, false)) {
        for (size_t i = 0; i < cs->size(); ++i) {
            AnimConditionDef c;
            if (!readCondition(r, (*cs)[i], indexed(cat, i), c)) return false;
            t.conditions.push_back(std::move(c));
        }
    }
    // A conditions field of the wrong type skips the loop just as an absent one does; only the
    // recorded error makes it a failure.
    return r.error.empty();
}

bool readLayer(Reader& r, const Json& j, const std::string& at, AnimLayerDef& l) {
    if (!r.object(j, at, {"name", "weight", "defaultState", "states", "transitions"})) return false;
    if (!r.string(j, "name", at, l.name, true) || !r.number(j, "weight", at, l.weight, false) ||
        !r.string(j, "defaultState", at, l.defaultState, false))
        return false;
    const Json* states = r.array(j, "states", at, true);
    if (!states) return false;
    for (size_t i = 0; i < states->size(); ++i) {
        AnimStateDef s;
        if (!readState(r, (*states)[i], indexed(join(at, "states"), i), s)) return false;
        // List order matters: the first state is the default when defaultState is empty.
        l.states.push_back(std::move(s));
    }
    if (const Json* ts = r.array(j, "transitions", at, false)) {
        for (size_t i = 0; i < ts->size(); ++i) {
            AnimTransitionDef t;
            if (!readTransition(r, (*ts)[i], indexed(join(at, "transitions"), i), t)) return false;
            // File order is kept because the first transition that holds wins.
            l.transitions.push_back(std::move(t));
        }
    }
    return r.error.empty();
}

}  // namespace

// Runs in two stages: the readers fill a definition and check JSON types, then create checks it as
// a whole and builds the controller. A failure in either returns null with the file name before
// the message; on success error is left untouched.
std::shared_ptr<AnimatorController> parseAnimatorController(const Json& doc, const std::string& file,
                                                            std::string& error) {
    Reader r;
    AnimatorControllerDef def;
    // Reads r.error at the moment of the call, so the failure must already be recorded or the
    // message would be the file name alone.
    auto failed = [&]() -> std::shared_ptr<AnimatorController> {
        error = file + ": " + r.error;
        return nullptr;
    };
    if (!r.object(doc, "", {"format", "version", "parameters", "layers", "clips"})) return failed();
    // Starts as the expected text so that a file without the field passes the comparison below.
    std::string format = "citygame-animator";
    if (!r.string(doc, "format", "", format, false)) return failed();
    if (format != "citygame-animator") {
        r.fail("format", "expected \"citygame-animator\", got \"" + format + "\"");
        return failed();
    }
    if (doc.contains("version")) {
        const Json& v = doc["version"];
        if (!v.is_number_integer()) {
            r.fail("version", std::string("expected an integer, got ") + jsonTypeName(v));
            return failed();
        }
        // Version 2 gives "version: 2 is not supported (this loader reads 1)"; 0 and negative
        // numbers are refused the same way.
        if (v.get<int64_t>() > kFormatVersion || v.get<int64_t>() < 1) {
            r.fail("version", std::to_string(v.get<int64_t>()) + " is not supported (this loader reads " +
                                  std::to_string(kFormatVersion) + ")");
            return failed();
        }
    }
    if (const Json* ps = r.array(doc, "parameters", "", false)) {
        for (size_t i = 0; i < ps->size(); ++i) {
            AnimParamDef p;
            if (!readParam(r, (*ps)[i], indexed("parameters", i), p)) return failed();
            def.parameters.push_back(std::move(p));
        }
    }
    // Catches a parameters field that is not an array, which the block above skips as if it were
    // absent.
    if (!r.error.empty()) return failed();
    if (const Json* cs = r.array(doc, "clips", "", false)) {
        // Checked before the loop, so an oversized list is refused without reading a single clip.
        if (cs->size() > kMaxClips) {
            r.fail("clips", "more than " + std::to_string(kMaxClips) + " clips");
            return failed();
        }
        for (size_t i = 0; i < cs->size(); ++i) {
            AnimClipDef c;
            if (!readClip(r, (*cs)[i], indexed("clips", i), c)) return failed();
            def.clips.push_back(std::move(c));
        }
    }
    if (!r.error.empty()) return failed();
    const Json* layers = r.array(doc, "layers", "", true);
    if (!layers) return failed();
    for (size_t i = 0; i < layers->size(); ++i) {
        AnimLayerDef l;
        if (!readLayer(r, (*layers)[i], indexed("layers", i), l)) return failed();
        def.layers.push_back(std::move(l));
    }
    std::string buildError;
    auto c = AnimatorController::create(def, buildError);
    if (!c) {
        // Messages from create already carry the field path, so only the file goes in front, as in
        // "a.json: layers[0].transitions[2].to: unknown state 'walk'".
        error = file + ": " + buildError;
        return nullptr;
    }
    return c;
}

std::shared_ptr<AnimatorController> loadAnimatorControllerFile(const std::string& path, std::string& error) {
    Json doc;
    // A result that tests true is a failure, and its message is passed on as it is. The path later
    // serves as the file name in parse errors.
    if (auto err = readJsonFile(path, doc)) {
        error = *err;
        return nullptr;
    }
    return parseAnimatorController(doc, path, error);
}

}  // namespace pf

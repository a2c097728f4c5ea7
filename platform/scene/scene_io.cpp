/*
 * Turns JSON object lists into live hierarchies and writes hierarchies back as the same JSON.
 * Scene loads, template checks and both forms of instantiate go through buildStaging, which makes
 * objects outside the scene; a commit then makes them live, or discardStaging frees them. Copying
 * an object is a round trip: serializeObjects, buildStaging, then place. A failed load returns a
 * message, with the staged objects freed and the library put back. Saving and stateHash share
 * serializeObjects, so what it leaves out is missing from both.
 */
#include "platform/scene/scene_io.h"

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/json_read.h"
#include "platform/scene/scene_manager.h"

namespace pf {

namespace {

constexpr const char* kFormat = "citygame-scene";
constexpr int kVersion = 1;
// Deeper hierarchies are refused: every walk over a hierarchy stays far from the stack's end.
constexpr int kMaxHierarchyDepth = 1000;

// In a file a.json, an entry with name Car and id 7 gives: a.json: object 'Car' (id 7). The fourth
// entry, with neither, gives: a.json: object #3. Entries that are not JSON objects must work too,
// as they are reported through here.
std::string where(const BuildOptions& opt, const Json& entry, size_t index) {
    std::string s = opt.file.empty() ? std::string("<scene>") : opt.file;
    s += ": object ";
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
        // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
        s.append("'").append(shortForLine(entry["name"].get_ref<const std::string&>())).append("' ");
    if (entry.is_object() && entry.contains("id"))
        s += "(id " + shortForLine(entry["id"].dump()) + ")";
    else
        s.append("#").append(std::to_string(index));
    return s;
}

// An absent key leaves that part of the pose as the new object has it. Each codec error gets the
// key as a prefix, and the caller adds the file and object in front.
bool readPose(const Json& e, Object& o, ReadCtx& c) {
    Transform& t = o.transform();
    if (e.contains("position")) {
        Vec3 p;
        if (!Codec<Vec3>::read(e["position"], p, c)) {
            c.error = "position: " + c.error;
            return false;
        }
        t.setLocalPosition(p);
    }
    if (e.contains("rotation")) {
        Quat q;
        if (!Codec<Quat>::read(e["rotation"], q, c)) {
            c.error = "rotation: " + c.error;
            return false;
        }
        t.setLocalRotation(q);
    }
    if (e.contains("scale")) {
        Vec3 s;
        if (!Codec<Vec3>::read(e["scale"], s, c)) {
            c.error = "scale: " + c.error;
            return false;
        }
        t.setLocalScale(s);
    }
    return true;
}

const std::unordered_set<std::string>& objectKeys() {
    static const std::unordered_set<std::string> k{"id",     "name",     "tag",      "layer", "active",
                                                   "parent", "position", "rotation", "scale", "components"};
    return k;
}

}  // namespace

// Works in passes: check ids and parents, make objects and components, link the hierarchy, then
// read field values. The order matters because a field may refer to an object later in the array.
// On success it returns nullopt, and the caller must commit or discard the staged roots; on
// failure it returns the message, with roots empty and nothing left staged. Checks made before the
// first object exists can return directly; later failures must go through cleanup.
std::optional<std::string> buildStaging(World& w, const Json& objects, const BuildOptions& opt,
                                        std::vector<Object*>& roots) {
    roots.clear();
    if (!objects.is_array())
        return (opt.file.empty() ? "<scene>" : opt.file) + ": \"objects\" must be an array";
    std::unordered_map<int64_t, size_t> indexById;
    std::vector<Object*> created;
    auto cleanup = [&](std::string msg) -> std::optional<std::string> {
        // Last first: each detach then takes its parent's last child.
        for (size_t k = created.size(); k-- > 0;) created[k]->transform().setParent(nullptr, false);
        // The objects are detached by now, so each call frees just one. With links intact,
        // discarding a parent would free its children too, and the loop would then pass freed
        // pointers.
        for (Object* o : created) w.discardStaging(o);
        roots.clear();
        return msg;
    };

    // Ids, parents and their cycles, before anything is made.
    std::vector<std::optional<int64_t>> parentOf(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& e = objects[i];
        if (!e.is_object()) return where(opt, e, i) + ": expected an object";
        if (!e.contains("id") || !e["id"].is_number_integer())
            return where(opt, e, i) + ": needs an integer \"id\"";
        // Ids are kept as int64_t. The JSON library converts without a range check, so
        // 9223372036854775808 would turn into a negative id that could clash with a real one.
        if (e["id"].is_number_unsigned() &&
            e["id"].get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return where(opt, e, i) + ": field 'id': out of range";
        int64_t id = e["id"].get<int64_t>();
        if (!indexById.emplace(id, i).second)
            return where(opt, e, i) + ": duplicate id " + std::to_string(id);
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!objectKeys().count(it.key())) return where(opt, e, i) + ": unknown key '" + it.key() + "'";
        if (e.contains("parent") && !e["parent"].is_null()) {
            if (!e["parent"].is_number_integer() ||
                (e["parent"].is_number_unsigned() &&
                 e["parent"].get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
                return where(opt, e, i) + ": field 'parent': expected an object id";
            parentOf[i] = e["parent"].get<int64_t>();
        }
    }
    // Every parent must exist before any chain is walked: the walk looks ids up.
    for (size_t i = 0; i < objects.size(); ++i)
        if (parentOf[i] && !indexById.count(*parentOf[i]))
            return where(opt, objects[i], i) + ": field 'parent': unknown object id " +
                   std::to_string(*parentOf[i]);
    // Each object's depth, once: a chain is followed up to the first object whose depth is known, then
    // filled in on the way back, so the whole check is linear. A chain that comes back to itself is a cycle.
    {
        std::vector<int> depth(objects.size(), -1);  // -1 unknown, -2 on the chain being followed
        std::vector<size_t> chain;
        for (size_t i = 0; i < objects.size(); ++i) {
            // Say object 0 has parent 1, and 1 has parent 2, a root. Starting at 0 the chain is 0,
            // 1, 2; filled from the back, 2 gets depth 0, 1 gets 1 and 0 gets 2. Objects 1 and 2
            // are then skipped here. A later object 3 under 0 stops at the known depth 2 and
            // starts from base 3.
            if (depth[i] >= 0) continue;
            chain.clear();
            size_t at = i;
            int base = 0;
            for (;;) {
                if (depth[at] == -2) return where(opt, objects[i], i) + ": field 'parent': cycle in parents";
                if (depth[at] >= 0) {
                    base = depth[at] + 1;
                    break;
                }
                depth[at] = -2;
                chain.push_back(at);
                if (!parentOf[at]) break;
                at = indexById.at(*parentOf[at]);
            }
            for (size_t k = chain.size(); k-- > 0;) {
                depth[chain[k]] = base++;
                // Roots have depth 0, so with the limit at 1000 the deepest accepted object has
                // depth 999.
                if (depth[chain[k]] >= kMaxHierarchyDepth)
                    return where(opt, objects[chain[k]], chain[k]) + ": field 'parent': more than " +
                           std::to_string(kMaxHierarchyDepth) + " levels of parents";
            }
        }
    }

    ReadCtx ctx;
    ctx.assets = opt.assets;
    ctx.allowHandles = opt.allowHandles;
    ctx.liveAssets = opt.liveAssets;
    // Built objects sit at the same index as their JSON entries, so an id leads to its object
    // through indexById. The lookup is valid for every id only once the next loop has filled
    // created; references are therefore read in the last pass.
    ctx.objectById = [&](int64_t id) -> Object* {
        auto it = indexById.find(id);
        return it == indexById.end() ? nullptr : created[it->second];
    };

    // Objects and their components.
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& e = objects[i];
        std::string name = "Object";
        if (e.contains("name")) {
            if (!e["name"].is_string())
                return cleanup(where(opt, e, i) + ": field 'name': expected a string");
            name = e["name"].get<std::string>();
        }
        Object* o = w.newStagingObject(name);
        created.push_back(o);
        if (e.contains("tag")) {
            if (!e["tag"].is_string()) return cleanup(where(opt, e, i) + ": field 'tag': expected a string");
            o->setTag(e["tag"].get<std::string>());
        }
        if (e.contains("layer")) {
            const Json& layer = e["layer"];
            // Signed and unsigned values are compared apart: 40 parsed from text is unsigned and
            // fails the first test, -1 is signed and fails the second. The check precedes
            // get<int>(), which could wrap a huge number into 0..31.
            if (!layer.is_number_integer() ||
                (layer.is_number_unsigned() ? layer.get<uint64_t>() > 31
                                            : layer.get<int64_t>() < 0 || layer.get<int64_t>() > 31))
                return cleanup(where(opt, e, i) + ": field 'layer': expected an integer 0..31");
            o->setLayer(e["layer"].get<int>());
        }
        if (e.contains("active")) {
            if (!e["active"].is_boolean())
                return cleanup(where(opt, e, i) + ": field 'active': expected a bool");
            o->setActive(e["active"].get<bool>());
        }
        ctx.error.clear();
        if (!readPose(e, *o, ctx)) return cleanup(where(opt, e, i) + ": " + ctx.error);
        if (e.contains("components")) {
            const Json& comps = e["components"];
            if (!comps.is_array())
                return cleanup(where(opt, e, i) + ": field 'components': expected an array");
            // The field pass finds a component again as components()[k], so each entry here must
            // add exactly one component, in array order.
            for (size_t k = 0; k < comps.size(); ++k) {
                const Json& ce = comps[k];
                if (!ce.is_object() || !ce.contains("type") || !ce["type"].is_string())
                    return cleanup(where(opt, e, i) + ": component #" + std::to_string(k) +
                                   ": needs a \"type\"");
                std::string type = ce["type"].get<std::string>();
                const TypeInfo* ti = TypeRegistry::instance().find(type);
                if (!ti) return cleanup(where(opt, e, i) + ": unknown component type '" + type + "'");
                for (auto it = ce.begin(); it != ce.end(); ++it)
                    if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                        return cleanup(where(opt, e, i) + ": component " + type + ": unknown key '" +
                                       it.key() + "'");
                Component* c = w.addStagingComponent(*o, *ti);
                if (!c) return cleanup(where(opt, e, i) + ": component " + type + " cannot be created");
                if (ce.contains("enabled")) {
                    if (!ce["enabled"].is_boolean())
                        return cleanup(where(opt, e, i) + ": component " + type +
                                       ": field 'enabled': expected a bool");
                    c->setEnabled(ce["enabled"].get<bool>());
                }
            }
        }
    }
    // Hierarchy in file order.
    for (size_t i = 0; i < objects.size(); ++i)
        if (parentOf[i])
            created[i]->transform().setParent(&created[indexById[*parentOf[i]]]->transform(), false);

    // Field values, now that every object and component a reference may name exists.
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& e = objects[i];
        if (!e.contains("components")) continue;
        const Json& comps = e["components"];
        for (size_t k = 0; k < comps.size(); ++k) {
            const Json& ce = comps[k];
            if (!ce.contains("fields")) continue;
            Component* c = created[i]->components()[k].get();
            const TypeInfo& ti = c->typeInfo();
            const Json& fields = ce["fields"];
            if (!fields.is_object())
                return cleanup(where(opt, e, i) + ": component " + ti.name +
                               ": \"fields\" must be an object");
            for (auto it = fields.begin(); it != fields.end(); ++it)
                if (!ti.field(it.key()))
                    return cleanup(where(opt, e, i) + ": component " + ti.name + ": unknown field '" +
                                   it.key() + "'");
            // Registration order, as written: a shared record's "$id" comes before its "$rec" uses. Every
            // name was checked above, so the walk ends with the last one the file gives (templates
            // instantiated at run time name a few fields of long lists).
            size_t left = fields.size();
            // With fields registered as a, b, c and a file giving b and a, left starts at 2, a and
            // b are read in that order, and the loop stops before c.
            for (const FieldInfo& f : ti.fields) {
                if (left == 0) break;
                auto it = fields.find(f.name);
                if (it == fields.end()) continue;
                --left;
                ctx.error.clear();
                if (!f.read(*it, static_cast<void*>(c), ctx))
                    return cleanup(where(opt, e, i) + ": component " + ti.name + ": field '" + f.name +
                                   "': " + ctx.error);
            }
        }
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (!parentOf[i]) roots.push_back(created[i]);
    return std::nullopt;
}

// Collects the hierarchies parent first, numbers the objects from 1 in that order, then writes one
// entry each. The ids are local to this result and may differ between two saves. With liveAssets
// given, asset fields become indexes into that vector instead of names, so the reader must be
// handed the same vector.
Json serializeObjects(const std::vector<Object*>& roots, bool allowHandles,
                      std::vector<std::shared_ptr<Asset>>* liveAssets) {
    std::vector<Object*> order;
    std::vector<Object*> stack;
    for (Object* r : roots) {
        if (!r) continue;
        stack.push_back(r);
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            // Skips the whole subtree, since the children have not been pushed yet.
            if (o->isPendingDestroy()) continue;
            order.push_back(o);
            auto kids = o->transform().children();
            // Pushed last to first, so children A and B pop as A, then B, and A's descendants come
            // out before B.
            for (size_t k = kids.size(); k-- > 0;) stack.push_back(&kids[k]->object());
        }
    }
    std::unordered_map<const Object*, int64_t> ids;
    // Numbering is finished before a field is written, because a reference may point to an object
    // further down the list.
    for (size_t i = 0; i < order.size(); ++i) ids[order[i]] = static_cast<int64_t>(i + 1);

    WriteCtx ctx;
    ctx.allowHandles = allowHandles;
    ctx.liveAssets = liveAssets;
    ctx.idOf = [&](const Object* o) -> std::optional<int64_t> {
        auto it = ids.find(o);
        if (it == ids.end()) return std::nullopt;
        return it->second;
    };
    Json out = Json::array();
    for (Object* o : order) {
        Json e;
        e["id"] = ids[o];
        e["name"] = o->name();
        e["tag"] = o->tag();
        e["layer"] = o->layer();
        e["active"] = o->activeSelf();
        Transform* p = o->transform().parent();
        // A root whose parent is not among the written objects gets no parent key, and so reads
        // back as a root. That is what lets a copy or a saved template be taken from the middle of
        // a hierarchy.
        if (p && ids.count(&p->object())) e["parent"] = ids[&p->object()];
        e["position"] = Codec<Vec3>::write(o->transform().localPosition(), ctx);
        e["rotation"] = Codec<Quat>::write(o->transform().localRotation(), ctx);
        e["scale"] = Codec<Vec3>::write(o->transform().localScale(), ctx);
        Json comps = Json::array();
        for (auto& c : o->components()) {
            if (c->isPendingDestroy()) continue;
            Json ce;
            ce["type"] = c->typeInfo().name;
            ce["enabled"] = c->enabled();
            Json fields = Json::object();
            for (auto& f : c->typeInfo().fields)
                fields[f.name] = f.write(static_cast<const void*>(c.get()), ctx);
            ce["fields"] = std::move(fields);
            comps.push_back(std::move(ce));
        }
        e["components"] = std::move(comps);
        out.push_back(std::move(e));
    }
    return out;
}

namespace {
// A given position or rotation is in world space and is set after the parent, so the parent's pose
// cannot shift it. With a position but no rotation, the root is turned to identity and its staged
// rotation is dropped. With a parent and no position, worldPositionStays decides whether the
// staged pose is kept as a world pose or read as local to the parent.
Object* place(World& w, Object* root, const InstantiateArgs& args) {
    Transform& t = root->transform();
    // The staging root has no parent yet, so its local pose is also its world pose.
    if (args.parent) t.setParent(args.parent, args.worldPositionStays && !args.position);
    if (args.position) {
        t.setPosition(*args.position);
        t.setRotation(args.rotation.value_or(Quat::identity()));
    } else if (args.rotation) {
        t.setRotation(*args.rotation);
    }
    // Committed last, so creation and enable hooks already see the final parent and pose.
    w.commit({root});
    return root;
}

const AssetLibrary* libraryFor(World& w, const AssetLibrary* given) {
    if (given) return given;
    // Without a given library or a scene manager the result is null, and then a named asset in the
    // data cannot be resolved and fails the build.
    SceneManager* sm = SceneManager::of(w);
    return sm ? &sm->assets() : nullptr;
}
}  // namespace

Object* instantiate(World& w, const Template& tpl, const InstantiateArgs& args, const AssetLibrary* assets) {
    assets = libraryFor(w, assets);
    std::vector<Object*> roots;
    BuildOptions opt{tpl.source.empty() ? "template '" + tpl.name() + "'" : tpl.source, assets, false};
    if (auto err = buildStaging(w, tpl.objects, opt, roots)) {
        logError("Instantiate failed: " + *err);
        return nullptr;
    }
    if (roots.size() != 1) {
        for (Object* r : roots) w.discardStaging(r);
        logError("Instantiate failed: template '" + tpl.name() + "' must have exactly one root");
        return nullptr;
    }
    return place(w, roots[0], args);
}

// Copies through JSON, so the two share no objects or components. Assets are not copied: the first
// asset reference is written as {"$asset": 0} and read back from liveAssets[0], which keeps the
// same asset even when no library holds it. The vector must therefore live until buildStaging is
// done.
Object* instantiate(World& w, Object& original, const InstantiateArgs& args, const AssetLibrary* assets) {
    if (original.isPendingDestroy()) return nullptr;
    std::vector<std::shared_ptr<Asset>> liveAssets;
    Json objs = serializeObjects({&original}, true, &liveAssets);
    std::vector<Object*> roots;
    BuildOptions opt{"copy of '" + original.name() + "'", libraryFor(w, assets), true, &liveAssets};
    if (auto err = buildStaging(w, objs, opt, roots)) {
        logError("Instantiate failed: " + *err);
        return nullptr;
    }
    Object* root = roots[0];
    // World position, rotation and scale go into local values because the copy has no parent. An
    // original at local x 2 under a parent moved to x 10, with no turn or scaling, gives a copy at
    // 12. If only a position is given, the copy keeps the original's local scale instead.
    if (!args.parent && !args.position && !args.rotation) {
        // A plain copy sits where the original is, beside it.
        root->transform().setLocalPosition(original.transform().position());
        root->transform().setLocalRotation(original.transform().rotation());
        root->transform().setLocalScale(original.transform().lossyScale());
    }
    return place(w, root, args);
}

std::optional<std::string> readJsonFile(const std::string& path, Json& out) {
    return readJsonText(path, out);
}

// Each template is proved by building it once in staging and discarding the result, which runs no
// hooks. All are added before the first is checked, so two templates in the batch may name each
// other in either order. One failure puts the library back as it was, so the batch goes in whole
// or not at all; entries that were replaced return too.
std::optional<std::string> addCheckedTemplates(World& w,
                                               const std::vector<std::shared_ptr<Template>>& templates,
                                               AssetLibrary& lib) {
    const AssetLibrary before = lib;
    for (auto& t : templates) lib.add(t);
    for (auto& t : templates) {
        std::vector<Object*> roots;
        auto err = buildStaging(w, t->objects, BuildOptions{t->source, &lib, false}, roots);
        size_t n = roots.size();
        for (Object* r : roots) w.discardStaging(r);
        if (!err && n != 1) err = t->source + ": must have exactly one root object";
        if (err) {
            lib = before;
            return err;
        }
    }
    return std::nullopt;
}

std::optional<std::string> addTemplates(World& w, const Json& templates, const std::string& file,
                                        AssetLibrary& lib) {
    if (!templates.is_object())
        return file + ": \"templates\" must be an object of name -> {\"objects\": [...]}";
    std::vector<std::shared_ptr<Template>> added;
    for (auto it = templates.begin(); it != templates.end(); ++it) {
        const Json& body = it.value();
        if (!body.is_object() || !body.contains("objects"))
            return file + ": template '" + it.key() + "': needs \"objects\"";
        auto t = std::make_shared<Template>();
        t->setName(it.key());
        t->objects = body["objects"];
        t->source = file + ": template '" + it.key() + "'";
        added.push_back(t);
    }
    return addCheckedTemplates(w, added, lib);
}

// out is assigned only after the document has passed its checks, so a failure leaves the caller's
// pointer as it was. The objects are not checked until addCheckedTemplates builds them.
std::optional<std::string> readTemplateFile(const std::string& name, const std::string& path,
                                            std::shared_ptr<Template>& out) {
    Json doc;
    if (auto err = readJsonFile(path, doc)) return err;
    if (!doc.is_object() || !doc.contains("objects")) return path + ": a template file needs \"objects\"";
    out = std::make_shared<Template>();
    out->setName(name);
    out->objects = doc["objects"];
    out->source = path + ": template '" + name + "'";
    return std::nullopt;
}

std::optional<std::string> loadTemplateFile(World& w, const std::string& name, const std::string& path,
                                            AssetLibrary& lib) {
    std::shared_ptr<Template> t;
    if (auto err = readTemplateFile(name, path, t)) return err;
    return addCheckedTemplates(w, {t}, lib);
}

// Inline templates go into lib before the objects are built, so the objects can name them. A load
// that fails leaves lib as it came in and commits nothing. With commitNow false, the staged roots
// are handed out through staged and the caller has to commit or discard them.
std::optional<std::string> loadSceneDocument(World& w, const Json& doc, const std::string& file,
                                             AssetLibrary& lib, std::vector<Object*>* staged,
                                             bool commitNow) {
    if (!doc.is_object()) return file + ": a scene file is a JSON object";
    if (doc.contains("format") && doc["format"] != kFormat)
        return file + ": not a scene file (format " + doc["format"].dump() + ")";
    // Parsed text gives an unsigned number, a document built in memory a signed one: both are fine.
    auto goodVersion = [](const Json& v) {
        if (v.is_number_unsigned()) return v.get<uint64_t>() >= 1 && v.get<uint64_t>() <= kVersion;
        return v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() <= kVersion;
    };
    if (doc.contains("version") && !goodVersion(doc["version"]))
        return file + ": unsupported scene version " + doc["version"].dump();
    if (doc.contains("name") && !doc["name"].is_string()) return file + ": \"name\" must be a string";
    if (!doc.contains("objects")) return file + ": a scene needs \"objects\"";
    const AssetLibrary before = lib;  // the inline templates go when the objects fail
    if (doc.contains("templates"))
        if (auto err = addTemplates(w, doc["templates"], file, lib)) return err;
    std::vector<Object*> roots;
    if (auto err = buildStaging(w, doc["objects"], BuildOptions{file, &lib, false}, roots)) {
        lib = before;
        return err;
    }
    if (staged) *staged = roots;
    if (commitNow) w.commit(roots);
    return std::nullopt;
}

Json dumpWorld(World& w, const std::string& sceneName) {
    Json doc;
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    if (!sceneName.empty()) doc["name"] = sceneName;
    doc["frame"] = w.time().frameCount;
    doc["time"] = w.time().time;
    doc["objects"] = serializeObjects(w.rootObjects());
    return doc;
}

uint64_t stateHash(World& w, const std::string& sceneName) {
    Json d = dumpWorld(w, sceneName);
    d.erase("time");  // summed floats; the frame count and state say the same
    std::string s = d.dump(-1, ' ', false, Json::error_handler_t::replace);
    uint64_t h = 1469598103934665603ull;
    // Read as unsigned char, since a negative signed byte would be sign-extended and flip the
    // upper bits of h as well. Multiplying after each byte makes the order of bytes count; the
    // product wraps modulo 2^64.
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

namespace {
// Through a temporary file, so a failed write never leaves half a file under the real name.
bool writeDocument(const Json& doc, const std::string& path, const char* what) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) out << doc.dump(1, ' ', false, Json::error_handler_t::replace) << "\n";
        if (!out) {
            logError(std::string("Could not write ") + what + " " + path);
            return false;
        }
    }
    // The block above has closed the stream, so the last buffered bytes are written out before the
    // file takes its real name.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        logError(std::string("Could not write ") + what + " " + path);
        return false;
    }
    return true;
}
}  // namespace

bool saveScene(World& w, const std::string& path, const std::string& sceneName) {
    return saveScene(w.rootObjects(), path, sceneName);
}

bool saveScene(const std::vector<Object*>& roots, const std::string& path, const std::string& sceneName) {
    Json doc;
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    doc["name"] = sceneName;
    doc["objects"] = serializeObjects(roots);
    return writeDocument(doc, path, "scene");
}

// Only objects are written; the template's name is given again when the file is loaded. The root's
// own parent is left out, so the file has the single root a template needs.
bool saveTemplate(Object& root, const std::string& path) {
    Json doc;
    doc["objects"] = serializeObjects({&root});
    return writeDocument(doc, path, "template");
}

}  // namespace pf

/*
 * Holds the scenes that can be loaded and replaces the world's current scene with another. The
 * request functions turn a name or index into a Request and park it in request_; endFrame takes it
 * out and passes it to perform, while loadNow calls perform at once. Both loadBuildList and
 * perform do the steps that can fail first, so an error returns before the scene list or the
 * running scene is replaced. An async caller shares its operation object with the parked Request
 * and learns the outcome from it.
 */
#include "platform/scene/scene_manager.h"

#include <filesystem>

#include "platform/base/json_read.h"
#include "platform/scene/scene_io.h"

namespace pf {

namespace fs = std::filesystem;

// Calling this again returns the service already in the world, so its build list, assets and
// listeners are kept.
SceneManager& SceneManager::install(World& w) {
    if (auto* s = w.service<SceneManager>()) return *s;
    return *w.addService(std::make_unique<SceneManager>(w));
}

namespace {
// A string member of a list entry, or null when it is missing or not a string.
const std::string* stringAt(const Json& entry, const char* key) {
    // The contains test must come before entry[key]: on a const Json, indexing a missing key is
    // undefined behaviour.
    if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string()) return nullptr;
    // Points into the document itself, so it is valid only while that document lives unchanged;
    // callers copy the text they keep.
    return &entry[key].get_ref<const std::string&>();
}
}  // namespace

std::optional<std::string> SceneManager::loadBuildList(const std::string& path) {
    Json doc;
    if (auto err = readJsonFile(path, doc)) return err;
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != "citygame-build")
        return path + ": not a build list (needs \"format\": \"citygame-build\")";
    const std::string baseDir = fs::path(path).parent_path().string();
    auto resolvePath = [&](const std::string& f) {
        // File names are relative to the list's own folder: "../maps/a.json" in
        // "data/build/list.json" becomes "data/maps/a.json". An absolute path replaces the folder.
        // The disk is not consulted here.
        return (fs::path(baseDir) / f).lexically_normal().string();
    };
    std::vector<SceneEntry> scenes;
    if (!doc.contains("scenes") || !doc["scenes"].is_array()) return path + ": needs a \"scenes\" array";
    for (size_t i = 0; i < doc["scenes"].size(); ++i) {
        const Json& s = doc["scenes"][i];
        const std::string* name = stringAt(s, "name");
        const std::string* file = stringAt(s, "file");
        if (!name || !file) return path + ": scene #" + std::to_string(i) + " needs \"name\" and \"file\"";
        scenes.push_back({*name, resolvePath(*file)});
    }
    // Nothing of a list that fails stays in the library.
    AssetLibrary assets = assets_;
    // Assets first: templates name meshes, materials and clips, and their trial builds look them up.
    if (doc.contains("assets")) {
        if (!doc["assets"].is_array()) return path + ": \"assets\" must be an array";
        for (size_t i = 0; i < doc["assets"].size(); ++i) {
            const Json& a = doc["assets"][i];
            const std::string* kind = stringAt(a, "kind");
            const std::string* name = stringAt(a, "name");
            const std::string* file = stringAt(a, "file");
            if (!kind || !name || !file)
                return path + ": asset #" + std::to_string(i) + " needs \"kind\", \"name\" and \"file\"";
            const AssetLibrary::LibraryLoader* loader = AssetLibrary::loader(*kind);
            if (!loader) return path + ": unknown asset kind '" + *kind + "'";
            std::string error;
            // The loader receives the working copy, which holds the assets listed before this one
            // but none listed after it, so the order in the list matters.
            auto asset = (*loader)(*name, resolvePath(*file), assets, error);
            if (!asset) return path + ": asset '" + *name + "': " + error;
            // The list's name replaces whatever name the loader gave the asset.
            asset->setName(*name);
            assets.add(asset);
        }
    }
    if (doc.contains("templates")) {
        if (!doc["templates"].is_array()) return path + ": \"templates\" must be an array";
        // Every file is read before the one common check, since a template may name another
        // further down the list.
        std::vector<std::shared_ptr<Template>> templates;
        for (size_t i = 0; i < doc["templates"].size(); ++i) {
            const Json& t = doc["templates"][i];
            const std::string* name = stringAt(t, "name");
            const std::string* file = stringAt(t, "file");
            if (!name || !file)
                return path + ": template #" + std::to_string(i) + " needs \"name\" and \"file\"";
            std::shared_ptr<Template> tpl;
            if (auto err = readTemplateFile(*name, resolvePath(*file), tpl))
                return path + ": template '" + *name + "': " + *err;
            templates.push_back(std::move(tpl));
        }
        if (auto err = addCheckedTemplates(*world_, templates, assets)) return path + ": " + *err;
    }
    // No error can be returned from here on, so the three members change together. A request
    // already waiting keeps the file and name it was resolved with.
    baseDir_ = baseDir;
    scenes_ = std::move(scenes);
    assets_ = std::move(assets);
    return std::nullopt;
}

// With duplicate names the lowest index wins; the later entry is reachable by index only.
int SceneManager::indexOf(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::optional<SceneManager::Request> SceneManager::resolve(std::string_view name) {
    int i = indexOf(name);
    if (i < 0) return std::nullopt;
    return Request{i, scenes_[i].file, scenes_[i].name, nullptr};
}

std::optional<SceneManager::Request> SceneManager::resolve(int index) {
    if (index < 0 || index >= sceneCount()) return std::nullopt;
    return Request{index, scenes_[index].file, scenes_[index].name, nullptr};
}

void SceneManager::request(std::optional<Request> r, const std::string& what) {
    if (!r) {
        logError("Scene " + what + " is not in the build list; nothing is loaded");
        return;
    }
    // If A and then B are requested in one frame, A stays and B's operation ends here as failed,
    // so a routine awaiting it is not left hanging.
    if (request_) {
        logWarning("Scene " + what + " requested after " + request_->name + " in the same frame; ignored");
        if (r->op) {
            r->op->failed = true;
            r->op->done = true;
        }
        return;
    }
    request_ = std::move(r);
}

void SceneManager::loadScene(std::string_view name) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    request(resolve(name), std::string("'").append(name).append("'"));
}
void SceneManager::loadScene(int index) {
    request(resolve(index), "index " + std::to_string(index));
}

std::shared_ptr<SceneLoadOperation> SceneManager::loadSceneAsync(std::string_view name) {
    auto op = std::make_shared<SceneLoadOperation>();
    // Tested here and not left to request(), which gets no Request for an unknown scene and so has
    // no operation to finish.
    auto r = resolve(name);
    if (!r) {
        logError("Scene '" + std::string(name) + "' is not in the build list; nothing is loaded");
        op->failed = true;  // done at once, so a routine awaiting it goes on
        op->done = true;
        return op;
    }
    r->op = op;
    request(std::move(r), std::string("'").append(name).append("'"));
    return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::loadSceneAsync(int index) {
    auto op = std::make_shared<SceneLoadOperation>();
    auto r = resolve(index);
    if (!r) {
        logError("Scene index " + std::to_string(index) + " is not in the build list; nothing is loaded");
        op->failed = true;
        op->done = true;
        return op;
    }
    r->op = op;
    request(std::move(r), "index " + std::to_string(index));
    return op;
}

// A build list name goes before a file of the same name. A waiting request is not cleared, so it
// still runs at the end of the frame.
std::optional<std::string> SceneManager::loadNow(std::string_view nameOrFile) {
    if (auto r = resolve(nameOrFile)) return perform(*r);
    std::error_code ec;
    if (fs::is_regular_file(fs::path(nameOrFile), ec)) {
        // Index -1 marks a scene outside the build list. The stem, "town" for "maps/town.json", is
        // the name used if the document has none.
        Request r{-1, std::string(nameOrFile), fs::path(nameOrFile).stem().string(), nullptr};
        return perform(r);
    }
    std::string known;
    for (size_t i = 0; i < scenes_.size() && known.size() < 400; ++i)
        known += (i ? ", " : "") + shortForLine(scenes_[i].name, 40);
    if (known.size() >= 400) known += ", ...";
    return "unknown scene '" + shortForLine(nameOrFile) + "' (not in the build list, not a file; " +
           (known.empty() ? std::string("the build list is empty") : "known: " + known) + ")";
}

std::optional<std::string> SceneManager::perform(const Request& r) {
    // Everything is read and checked before the current scene goes, so a bad file leaves it standing.
    Json doc;
    if (auto err = readJsonFile(r.file, doc)) return err;
    std::vector<Object*> staged;
    // With commitNow false the new objects are only staged, so the old scene can still be kept on
    // an error.
    if (auto err = loadSceneDocument(*world_, doc, r.file, assets_, &staged, false)) return err;
    World::CurrentScope current(*world_);
    // The old scene goes before the new objects are committed, so its end hooks come before their
    // creation hooks.
    world_->unloadScene();
    world_->commit(staged);
    world_->markSceneLoaded();
    activeName_ = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : r.name;
    // The build list's name overrides the document's: a file naming itself "Old Town" but listed
    // as "town" is active as "town", and as "Old Town" when loaded by path.
    if (r.index >= 0) activeName_ = r.name;
    activeIndex_ = r.index;
    // Iterates over a copy, so a listener may add or remove listeners while it runs; such changes
    // count from the next load.
    auto listeners = listeners_;
    for (auto& [key, fn] : listeners) fn(activeIndex_, activeName_);
    // What the old scene's end hooks and the new one's creation hooks stored is written at the change.
    if (world_->prefs().isDirty()) world_->prefs().flush();
    return std::nullopt;
}

void SceneManager::endFrame(World&) {
    if (!request_) return;
    Request r = std::move(*request_);
    // Cleared before perform, so a load requested by a hook or listener during this one is parked
    // for the next endFrame instead of being refused as a second request.
    request_.reset();
    auto err = perform(r);
    if (err) logError("Scene load failed: " + *err);
    if (r.op) {
        // Progress reaches 1 on failure too; only the failed flag tells the outcomes apart.
        r.op->progress_ = 1;
        r.op->failed = err.has_value();
        r.op->done = true;
    }
}

void SceneManager::addSceneLoadedListener(const void* key, std::function<void(int, const std::string&)> fn) {
    // One listener per key: adding again replaces the old function and moves it to the end of the
    // calling order.
    removeSceneLoadedListener(key);
    listeners_.emplace_back(key, std::move(fn));
}

void SceneManager::removeSceneLoadedListener(const void* key) {
    std::erase_if(listeners_, [key](auto& p) { return p.first == key; });
}

}  // namespace pf

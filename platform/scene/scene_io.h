// Building objects from the scene file form and writing them back: scene loads, template instances, live
// clones, saved scenes and state dumps all go through here. docs/scene-format.md describes the form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"

namespace pf {

struct BuildOptions {
    std::string file;  // for error messages
    const AssetLibrary* assets = nullptr;
    bool allowHandles = false;  // live clones keep references to objects outside themselves
    const std::vector<std::shared_ptr<Asset>>* liveAssets = nullptr;  // from serializeObjects of a live clone
};

// Builds staging objects (no hooks run) from an "objects" array. On failure nothing stays and the message
// names the file, the object and the field.
std::optional<std::string> buildStaging(World& w, const Json& objects, const BuildOptions& opt,
                                        std::vector<Object*>& roots);

// The "objects" array of the given hierarchies, ids in pre-order from 1. With `liveAssets` (live clones)
// asset fields go into that list instead of being written by name.
Json serializeObjects(const std::vector<Object*>& roots, bool allowHandles = false,
                      std::vector<std::shared_ptr<Asset>>* liveAssets = nullptr);

struct InstantiateArgs {
    std::optional<Vec3> position;  // world; with no rotation given the rotation is the identity
    std::optional<Quat> rotation;  // world
    Transform* parent = nullptr;
    bool worldPositionStays = false;  // with a parent and no position: keep the template's pose as world pose
};

// Creation hooks of the copy run before these return; starts come later in the frame. Asset names resolve in
// `assets`, else in the library of the world's scene manager.
Object* instantiate(World& w, const Template& t, const InstantiateArgs& args = {},
                    const AssetLibrary* assets = nullptr);
Object* instantiate(World& w, Object& original, const InstantiateArgs& args = {},
                    const AssetLibrary* assets = nullptr);

// A scene document: validates, registers its inline templates in `lib`, builds and commits it.
std::optional<std::string> loadSceneDocument(World& w, const Json& doc, const std::string& file,
                                             AssetLibrary& lib, std::vector<Object*>* staged = nullptr,
                                             bool commitNow = true);
// Parses a JSON file; the error names the file (and line for a syntax error).
std::optional<std::string> readJsonFile(const std::string& path, Json& out);
// Adds the templates to the library, then checks each by a trial build once all their names are known (so
// they may name each other in any order). On a failure the library is left as it was.
std::optional<std::string> addCheckedTemplates(World& w,
                                               const std::vector<std::shared_ptr<Template>>& templates,
                                               AssetLibrary& lib);
// Reads a document's "templates" object (name -> {"objects": [...]}) with addCheckedTemplates.
std::optional<std::string> addTemplates(World& w, const Json& templates, const std::string& file,
                                        AssetLibrary& lib);
// Reads a template file into a template (not yet added anywhere).
std::optional<std::string> readTemplateFile(const std::string& name, const std::string& path,
                                            std::shared_ptr<Template>& out);
std::optional<std::string> loadTemplateFile(World& w, const std::string& name, const std::string& path,
                                            AssetLibrary& lib);

// The whole world as a scene document (loadable), with the frame and time; objects pending destruction
// are left out.
Json dumpWorld(World& w, const std::string& sceneName = "");
// FNV-1a (64 bits) of the dump's compact text without "time": the same document `--dump` writes.
uint64_t stateHash(World& w, const std::string& sceneName = "");
bool saveScene(World& w, const std::string& path, const std::string& sceneName);
// The same for the given hierarchies, in order. They need not be live: an edit-time tool may write staging
// objects, whose hooks never run.
bool saveScene(const std::vector<Object*>& roots, const std::string& path, const std::string& sceneName);
// A template file ({"objects": [...]}, docs/scene-format.md) of one hierarchy, `root` as its one root (its
// parent, if any, is left out). References to objects outside the hierarchy are written as null.
bool saveTemplate(Object& root, const std::string& path);

}  // namespace pf

// Building objects from the scene file form and writing them back: scene loads, template instances, live
// clones, saved scenes and state dumps all go through here. docs/scene-format.md describes the form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/scene/asset_library.h"

namespace pf {

struct BuildOptions {
    std::string file;  // for error messages
    const AssetLibrary* assets = nullptr;
    bool allowHandles = false;  // live clones keep references to objects outside themselves
};

// Builds staging objects (no hooks run) from an "objects" array. On failure nothing stays and the message
// names the file, the object and the field.
std::optional<std::string> buildStaging(World& w, const Json& objects, const BuildOptions& opt,
                                        std::vector<Object*>& roots);

// The "objects" array of the given hierarchies, ids in pre-order from 1.
Json serializeObjects(const std::vector<Object*>& roots, bool allowHandles = false);

struct InstantiateArgs {
    std::optional<Vec3> position;  // world; with no rotation given the rotation is the identity
    std::optional<Quat> rotation;  // world
    Transform* parent = nullptr;
    bool worldPositionStays = false;  // with a parent and no position: keep the template's pose as world pose
};

// Creation hooks of the copy run before these return; starts come later in the frame.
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
// Reads the templates of a document into the library, each checked by a trial build.
std::optional<std::string> addTemplates(World& w, const Json& templates, const std::string& file,
                                        AssetLibrary& lib);
std::optional<std::string> loadTemplateFile(World& w, const std::string& name, const std::string& path,
                                            AssetLibrary& lib);

// The whole world as a scene document (loadable), with the frame and time; objects pending destruction
// are left out.
Json dumpWorld(World& w, const std::string& sceneName = "");
// A stable 64-bit hash of the dump's compact text.
uint64_t stateHash(World& w);
bool saveScene(World& w, const std::string& path, const std::string& sceneName);

}  // namespace pf

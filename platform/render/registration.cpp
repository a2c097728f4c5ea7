/*
 * Binds the names found in data files to render types: enum spellings, component types and one
 * loader for each of three asset kinds. The loaders share one signature; they ignore the first
 * argument, read the file named by the second and have the third for an error text. Only textures
 * need parsing here, because such a file may hold pixels or merely describe a render target, and
 * the file extension decides which.
 */
#include "platform/render/registration.h"

#include <filesystem>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/texture.h"
#include "platform/runtime/type_registry.h"
#include "platform/scene/scene_io.h"

namespace pf {
namespace {

// A texture file is an image, or a JSON description of a render texture:
// {"renderTexture": {"width": 256, "height": 256, "depth": 16}}.
std::shared_ptr<Asset> loadTexture(const std::string&, const std::string& file, std::string& error) {
    // The test is case-sensitive and sees only the last extension: "a.png.json" is read as a
    // description, while "a.JSON" goes down the image path.
    if (std::filesystem::path(file).extension() != ".json") return sharedTextureFile(file, error);
    Json j;
    if (auto err = readJsonFile(file, j)) {
        error = *err;
        return nullptr;
    }
    // The order of the tests matters: each one makes the next lookup valid.
    if (!j.is_object() || !j.contains("renderTexture") || !j["renderTexture"].is_object()) {
        error = file + ": expected {\"renderTexture\": {\"width\": w, \"height\": h}}";
        return nullptr;
    }
    const Json& rt = j["renderTexture"];
    // A negative fallback marks a required field. With the key absent, "depth" stores 24 and
    // succeeds, while "width" stores -1 and fails without writing an error.
    auto intField = [&](const char* key, int fallback, int& out) {
        if (!rt.contains(key)) {
            out = fallback;
            return fallback >= 0;
        }
        // The type is tested before the value is read, and the range is tested in 64 bits before
        // narrowing. Narrowed first, 4294967297 would turn into 1 and pass.
        if (!rt[key].is_number_integer() || rt[key].get<int64_t>() < 0 ||
            rt[key].get<int64_t>() > Texture2D::kMaxSide) {
            error = file + ": field '" + key + "': expected an integer in 0.." +
                    std::to_string(Texture2D::kMaxSide);
            return false;
        }
        out = rt[key].get<int>();
        return true;
    };
    int w = 0, h = 0, depth = 0;
    if (!intField("width", -1, w) || !intField("height", -1, h) || !intField("depth", 24, depth)) {
        // A bad value has already written a more exact message; only an absent required key leaves
        // the text empty. This relies on the caller passing in an empty error string.
        if (error.empty()) error = file + ": a render texture needs \"width\" and \"height\"";
        return nullptr;
    }
    // The shared range check starts at 0 because a depth of 0 is legal, so the sides need their
    // own lower bound.
    if (w < 1 || h < 1) {
        error = file + ": render texture size must be at least 1x1";
        return nullptr;
    }
    if (depth != 0 && depth != 16 && depth != 24) {
        error = file + ": field 'depth': expected 0, 16 or 24";
        return nullptr;
    }
    return std::make_shared<RenderTexture>(w, h, depth);
}

}  // namespace

void registerRenderComponents() {
    // These strings are part of the scene file format; renaming one breaks files that already use
    // it.
    registerEnum<CameraClearFlags>({{"skybox", CameraClearFlags::Skybox},
                                    {"solidColor", CameraClearFlags::SolidColor},
                                    {"depth", CameraClearFlags::Depth},
                                    {"nothing", CameraClearFlags::Nothing}});
    registerEnum<LightType>(
        {{"directional", LightType::Directional}, {"point", LightType::Point}, {"spot", LightType::Spot}});
    registerEnum<LightRenderMode>({{"auto", LightRenderMode::Auto},
                                   {"forcePixel", LightRenderMode::ForcePixel},
                                   {"forceVertex", LightRenderMode::ForceVertex}});
    registerEnum<LightShadows>(
        {{"none", LightShadows::None}, {"hard", LightShadows::Hard}, {"soft", LightShadows::Soft}});
    registerEnum<FogMode>({{"linear", FogMode::Linear},
                           {"exponential", FogMode::Exponential},
                           {"exponentialSquared", FogMode::ExponentialSquared}});
    registerEnum<ParticleSimulationSpace>(
        {{"local", ParticleSimulationSpace::Local}, {"world", ParticleSimulationSpace::World}});

    registerComponent<Camera>();
    registerComponent<Renderer>();
    registerComponent<MeshFilter>();
    registerComponent<MeshRenderer>();
    registerComponent<SpriteRenderer>();
    registerComponent<LineRenderer>();
    registerComponent<ParticleSystem>();
    registerComponent<Light>();
    registerComponent<SceneRenderSettings>();

    AssetLibrary::registerLoader(Texture::kKind, loadTexture);
    AssetLibrary::registerLoader(Material::kKind,
                                 [](const std::string&, const std::string& file, std::string& error) {
                                     // Converts to the base pointer type that loadTexture returns
                                     // too; a null result stays null.
                                     return std::shared_ptr<Asset>(Material::loadFile(file, error));
                                 });
    AssetLibrary::registerLoader(Mesh::kKind,
                                 [](const std::string&, const std::string& file, std::string& error) {
                                     return std::shared_ptr<Asset>(Mesh::loadFile(file, error));
                                 });
}

}  // namespace pf

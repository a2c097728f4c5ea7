// Materials: a shader name with named colour, float and texture properties. "_Color" is the main colour
// and "_MainTex" the main texture. Renderers share materials; Renderer::material() hands out a per-renderer
// copy named "<name> (Instance)".
//
// Asset kind "material", a JSON file:
//   {"shader": "Standard", "renderQueue": 2000,
//    "colors": {"_Color": [1, 0, 0, 1]}, "floats": {"_Glossiness": 0.5},
//    "textures": {"_MainTex": "bricks.png"}}
// Texture entries are image files relative to the material file; materials naming the same file share one
// texture. Every key is optional.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/math/color.h"
#include "platform/render/render_resource.h"
#include "platform/render/texture.h"
#include "platform/runtime/codec.h"
#include "platform/scene/asset_library.h"

namespace pf {

class Material : public Asset, public RenderResource {
  public:
    static constexpr const char* kKind = "material";
    const char* kind() const override { return kKind; }

    // Queue values below this draw as opaque geometry, the rest blended after it, far to near.
    static constexpr int kTransparentQueue = 2500;

    // "_Color" starts white.
    explicit Material(std::string shaderName = "Standard");

    const std::string& shaderName() const { return shader_; }
    void setShaderName(std::string s);
    int renderQueue() const { return renderQueue_; }
    void setRenderQueue(int q);

    Color color() const { return getColor("_Color"); }
    void setColor(Color c) { setColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { setTexture("_MainTex", std::move(t)); }

    // A missing colour reads transparent black, a missing float 0, a missing texture null.
    bool hasColor(std::string_view name) const { return colors_.count(name) != 0; }
    Color getColor(std::string_view name) const;
    // Writing the value a property already holds changes nothing (games set colours every frame).
    void setColor(std::string_view name, Color c);
    bool hasFloat(std::string_view name) const { return floats_.count(name) != 0; }
    float getFloat(std::string_view name) const;
    void setFloat(std::string_view name, float v);
    bool hasTexture(std::string_view name) const { return textures_.count(name) != 0; }
    std::shared_ptr<Texture> getTexture(std::string_view name) const;
    void setTexture(std::string_view name, std::shared_ptr<Texture> t);

    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    const std::map<std::string, std::shared_ptr<Texture>, std::less<>>& textures() const { return textures_; }

    // Same name, shader and properties (textures shared); a new identity.
    std::shared_ptr<Material> copy() const;
    // Takes over shader and properties of another material (the name stays).
    void copyPropertiesFrom(const Material& other);

    // The JSON form above; `baseDir` resolves texture files. Null with `error` naming the field.
    static std::shared_ptr<Material> fromJson(const Json& j, const std::string& baseDir, std::string& error);
    static std::shared_ptr<Material> loadFile(const std::string& path, std::string& error);

  private:
    std::string shader_;
    int renderQueue_ = 2000;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

// The Texture2D of an image file, shared by every caller while anyone holds it (materials naming one file, a
// texture asset of the same file), so it is decoded and uploaded once.
std::shared_ptr<Texture2D> sharedTextureFile(const std::string& path, std::string& error);

}  // namespace pf

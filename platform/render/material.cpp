/*
 * Keeps a shader name, a queue number and named properties in maps, and builds such materials from
 * JSON. The setters return early when the value is already there and otherwise call touch(), so
 * touch() marks real changes only. Loading runs from loadFile() through fromJson(), which fills a
 * default material through those same setters and gets its images from sharedTextureFile(). That
 * function keeps a process-wide cache of weak references, so materials naming one file end up with
 * one texture. Failures come back as null with a message in `error`.
 */
#include "platform/render/material.h"

#include <filesystem>
#include <unordered_map>

#include "platform/runtime/codec_math.h"
#include "platform/scene/scene_io.h"

namespace pf {

Material::Material(std::string shaderName) : shader_(std::move(shaderName)) {
    // Without this entry "_Color" would read as a missing colour, which is transparent black.
    colors_.emplace("_Color", Color::white());
}

void Material::setShaderName(std::string s) {
    if (s == shader_) return;
    shader_ = std::move(s);
    touch();
}

void Material::setRenderQueue(int q) {
    if (q == renderQueue_) return;
    renderQueue_ = q;
    touch();
}

Color Material::getColor(std::string_view name) const {
    auto it = colors_.find(name);
    return it == colors_.end() ? Color::clear() : it->second;
}

// Setting a property that does not exist yet adds it and counts as a change, even when the value
// equals what a missing one reads as, since hasColor() now answers differently.
void Material::setColor(std::string_view name, Color c) {
    auto it = colors_.find(name);
    if (it != colors_.end()) {
        if (it->second == c) return;
        it->second = c;
    } else {
        colors_.emplace(std::string(name), c);
    }
    touch();
}

float Material::getFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::setFloat(std::string_view name, float v) {
    auto it = floats_.find(name);
    if (it != floats_.end()) {
        // NaN compares unequal to itself, so storing NaN over NaN still counts as a change.
        if (it->second == v) return;
        it->second = v;
    } else {
        floats_.emplace(std::string(name), v);
    }
    touch();
}

std::shared_ptr<Texture> Material::getTexture(std::string_view name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void Material::setTexture(std::string_view name, std::shared_ptr<Texture> t) {
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        if (it->second == t) return;
        it->second = std::move(t);
    } else {
        textures_.emplace(std::string(name), std::move(t));
    }
    touch();
}

std::shared_ptr<Material> Material::copy() const {
    auto m = std::make_shared<Material>(*this);
    return m;
}

// Replaces the property maps whole, so properties missing from `other` disappear here too. The
// textures themselves stay shared, and touch() runs even if nothing differed.
void Material::copyPropertiesFrom(const Material& other) {
    shader_ = other.shader_;
    renderQueue_ = other.renderQueue_;
    colors_ = other.colors_;
    floats_ = other.floats_;
    textures_ = other.textures_;
    touch();
}

std::shared_ptr<Texture2D> sharedTextureFile(const std::string& path, std::string& error) {
    static std::unordered_map<std::string, std::weak_ptr<Texture2D>> cache;
    std::error_code ec;
    // Different spellings of one path, such as "a/../b.png" and "b.png", should meet in one cache
    // entry. If the path cannot be resolved, its raw text is the key.
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) key = path;
    // The cache holds weak pointers and so keeps no texture alive. A new key and an expired entry
    // both lock to null and lead to a load.
    if (auto t = cache[key].lock()) return t;
    auto t = Texture2D::loadFile(path, error);
    // A failed load is not remembered; the next call for this path tries the file again.
    if (!t) return nullptr;
    t->setName(std::filesystem::path(path).stem().string());
    cache[key] = t;
    return t;
}

// Stops at the first problem and returns null, so a half-read material is never handed out.
// `error` must be empty on entry, because the checks between the sections take any text in it as a
// failure.
std::shared_ptr<Material> Material::fromJson(const Json& j, const std::string& baseDir, std::string& error) {
    if (!j.is_object()) {
        error = std::string("expected an object, got ") + jsonTypeName(j);
        return nullptr;
    }
    static const char* const kKeys[] = {"shader", "renderQueue", "colors", "floats", "textures"};
    for (auto& [key, value] : j.items()) {
        bool known = false;
        for (const char* k : kKeys) known = known || key == k;
        if (!known) {
            error = "unknown key '" + key + "'";
            return nullptr;
        }
    }
    // Keys left out keep the defaults: shader "Standard", queue 2000 and a white "_Color".
    auto m = std::make_shared<Material>();
    if (j.contains("shader")) {
        if (!j["shader"].is_string()) {
            error = "field 'shader': expected a string";
            return nullptr;
        }
        m->setShaderName(j["shader"].get<std::string>());
    }
    if (j.contains("renderQueue")) {
        if (!j["renderQueue"].is_number_integer()) {
            error = "field 'renderQueue': expected an integer";
            return nullptr;
        }
        m->setRenderQueue(j["renderQueue"].get<int>());
    }
    // Null means either that the section is absent, which is fine, or that it is not an object,
    // which also sets `error`. The caller tells them apart by looking at `error` after each
    // section.
    auto section = [&](const char* key) -> const Json* {
        if (!j.contains(key)) return nullptr;
        if (!j[key].is_object()) {
            error = std::string("field '") + key + "': expected an object of properties";
            return nullptr;
        }
        return &j[key];
    };
    ReadCtx ctx;
    if (const Json* colors = section("colors")) {
        for (auto& [prop, value] : colors->items()) {
            Color c;
            if (!Codec<Color>::read(value, c, ctx)) {
                error = "colour '" + prop + "': " + ctx.error;
                return nullptr;
            }
            m->setColor(prop, c);
        }
    }
    if (!error.empty()) return nullptr;
    if (const Json* floats = section("floats")) {
        for (auto& [prop, value] : floats->items()) {
            float f = 0;
            if (!Codec<float>::read(value, f, ctx)) {
                error = "float '" + prop + "': " + ctx.error;
                return nullptr;
            }
            m->setFloat(prop, f);
        }
    }
    if (!error.empty()) return nullptr;
    if (const Json* textures = section("textures")) {
        for (auto& [prop, value] : textures->items()) {
            if (value.is_null()) {
                // An explicit null still creates the entry: hasTexture() is then true while
                // getTexture() returns null.
                m->setTexture(prop, nullptr);
                continue;
            }
            if (!value.is_string()) {
                error = "texture '" + prop + "': expected an image file name";
                return nullptr;
            }
            std::string texError;
            // Joining with operator/ means an absolute file name in the JSON replaces baseDir
            // instead of being appended to it.
            auto t = sharedTextureFile((std::filesystem::path(baseDir) / value.get<std::string>()).string(),
                                       texError);
            if (!t) {
                error = "texture '" + prop + "': " + texError;
                return nullptr;
            }
            m->setTexture(prop, t);
        }
    }
    if (!error.empty()) return nullptr;
    return m;
}

std::shared_ptr<Material> Material::loadFile(const std::string& path, std::string& error) {
    Json j;
    if (auto err = readJsonFile(path, j)) {
        error = *err;
        return nullptr;
    }
    // The material's own folder is the base for its textures: for "mats/wall.json", "bricks.png"
    // is looked up as "mats/bricks.png".
    auto m = fromJson(j, std::filesystem::path(path).parent_path().string(), error);
    if (!m) error = path + ": " + error;
    return m;
}

}  // namespace pf

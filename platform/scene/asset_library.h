// Named assets: templates, and the kinds other services add (clips, textures, materials, ...). A scene field
// names an asset by kind and name; an unknown name fails the load.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/runtime/codec.h"

namespace pf {

class Asset {
  public:
    virtual ~Asset() = default;
    virtual const char* kind() const = 0;
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

  private:
    std::string name_;
};

// A hierarchy kept as its validated file form; every instantiation builds fresh objects from it, so
// changes made at run time never leak into later copies.
class Template : public Asset {
  public:
    static constexpr const char* kKind = "template";
    const char* kind() const override { return kKind; }
    Json objects;        // the "objects" array, exactly one root
    std::string source;  // file it came from, for error messages
};

class AssetLibrary {
  public:
    void add(std::shared_ptr<Asset> a);
    std::shared_ptr<Asset> find(std::string_view kind, std::string_view name) const;
    template <class T>
    std::shared_ptr<T> get(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(find(T::kKind, name));
    }
    size_t size() const { return assets_.size(); }
    void clear() { assets_.clear(); }

    // Loaders for other kinds, registered by the services that own them: (name, file, json) -> asset.
    using Loader = std::function<std::shared_ptr<Asset>(const std::string& name, const std::string& file,
                                                        std::string& error)>;
    // The same for kinds whose files name other assets: `loaded` holds those listed before this one.
    using LibraryLoader = std::function<std::shared_ptr<Asset>(
        const std::string& name, const std::string& file, const AssetLibrary& loaded, std::string& error)>;
    static void registerLoader(const std::string& kind, Loader loader);
    static void registerLibraryLoader(const std::string& kind, LibraryLoader loader);
    static const LibraryLoader* loader(const std::string& kind);

  private:
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Asset>, std::less<>> assets_;
};

// A field naming an asset: {"asset": "name"} (templates also take {"template": "name"}).
template <class T>
struct AssetRef {
    std::shared_ptr<T> ptr;
    T* get() const { return ptr.get(); }
    T* operator->() const { return ptr.get(); }
    explicit operator bool() const { return static_cast<bool>(ptr); }
    bool operator==(const AssetRef&) const = default;
};
using TemplateRef = AssetRef<Template>;

bool readAssetName(const Json& j, std::string& name, bool& isNull, ReadCtx& c);
std::shared_ptr<Asset> findAsset(const ReadCtx& c, std::string_view kind, std::string_view name);

template <class T>
struct Codec<AssetRef<T>> {
    static Json write(const AssetRef<T>& v, WriteCtx& c) {
        if (!v.ptr) return nullptr;
        if (c.liveAssets) {
            c.liveAssets->push_back(v.ptr);
            return Json{{"$asset", c.liveAssets->size() - 1}};
        }
        return Json{{std::string(T::kKind) == "template" ? "template" : "asset", v.ptr->name()}};
    }
    static bool read(const Json& j, AssetRef<T>& v, ReadCtx& c) {
        if (j.is_object() && j.contains("$asset")) {
            const Json& k = j["$asset"];
            if (!c.liveAssets) return c.fail("live asset references are not allowed in files");
            if (!k.is_number_unsigned() || k.get<size_t>() >= c.liveAssets->size())
                return c.fail("bad live asset reference");
            v.ptr = std::dynamic_pointer_cast<T>((*c.liveAssets)[k.get<size_t>()]);
            return true;
        }
        std::string name;
        bool isNull = false;
        if (!readAssetName(j, name, isNull, c)) return false;
        if (isNull) {
            v.ptr.reset();
            return true;
        }
        auto a = std::dynamic_pointer_cast<T>(findAsset(c, T::kKind, name));
        if (!a) return c.fail(std::string("unknown ") + T::kKind + " '" + name + "'");
        v.ptr = std::move(a);
        return true;
    }
};

}  // namespace pf

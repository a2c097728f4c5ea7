/*
 * Keeps assets under a (kind, name) key and resolves the names that JSON fields give. Library
 * contents belong to one AssetLibrary object, while the loaders are shared by the whole process.
 * The asset codec first calls readAssetName, then findAsset, and treats a null result as an
 * unknown name.
 */
#include "platform/scene/asset_library.h"

#include <unordered_map>

namespace pf {

namespace {
std::unordered_map<std::string, AssetLibrary::LibraryLoader>& loaders() {
    static std::unordered_map<std::string, AssetLibrary::LibraryLoader> l;
    return l;
}
}  // namespace

void AssetLibrary::add(std::shared_ptr<Asset> a) {
    if (!a) return;
    // The kind and name are read before the pointer empties, since std::move is only a cast here.
    // An asset with the same pair replaces the earlier one in the map.
    assets_[{a->kind(), a->name()}] = std::move(a);
}

std::shared_ptr<Asset> AssetLibrary::find(std::string_view kind, std::string_view name) const {
    auto it = assets_.find(std::pair<std::string, std::string>(kind, name));
    return it == assets_.end() ? nullptr : it->second;
}

void AssetLibrary::registerLoader(const std::string& kind, Loader loader) {
    loaders()[kind] = [loader = std::move(loader)](const std::string& name, const std::string& file,
                                                   const AssetLibrary&,
                                                   std::string& error) { return loader(name, file, error); };
}

void AssetLibrary::registerLibraryLoader(const std::string& kind, LibraryLoader loader) {
    loaders()[kind] = std::move(loader);
}

const AssetLibrary::LibraryLoader* AssetLibrary::loader(const std::string& kind) {
    auto it = loaders().find(kind);
    // Later registrations of other kinds leave this pointer valid, as unordered_map keeps its
    // elements in place.
    return it == loaders().end() ? nullptr : &it->second;
}

bool readAssetName(const Json& j, std::string& name, bool& isNull, ReadCtx& c) {
    isNull = j.is_null();
    if (isNull) return true;
    if (j.is_string()) {
        name = j.get<std::string>();
        return true;
    }
    if (j.is_object()) {
        for (const char* key : {"asset", "template"})
            if (j.contains(key) && j[key].is_string()) {
                name = j[key].get<std::string>();
                return true;
            }
    }
    return c.fail(std::string("expected an asset name, got ") + jsonTypeName(j));
}

std::shared_ptr<Asset> findAsset(const ReadCtx& c, std::string_view kind, std::string_view name) {
    return c.assets ? c.assets->find(kind, name) : nullptr;
}

}  // namespace pf

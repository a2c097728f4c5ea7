// The build list and scene loading. A load by name or index takes effect at the end of the frame; the first
// request of a frame wins.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"

namespace pf {

struct SceneEntry {
    std::string name;  // exact, case-sensitive
    std::string file;
};

class SceneLoadOperation : public AsyncOperation {
  public:
    bool isDone() const override { return done; }
    float progress() const override { return progress_; }
    bool done = false;
    bool failed = false;
    float progress_ = 0;
};

class SceneManager : public Service {
  public:
    // Adds itself to the world as a service and returns itself.
    static SceneManager& install(World& w);
    static SceneManager* of(World& w) { return w.service<SceneManager>(); }

    explicit SceneManager(World& w) : world_(&w) {}

    // A build list file: scenes in index order and the asset files (see docs/scene-format.md).
    std::optional<std::string> loadBuildList(const std::string& path);
    void setBuildList(std::vector<SceneEntry> scenes) { scenes_ = std::move(scenes); }
    const std::vector<SceneEntry>& buildList() const { return scenes_; }
    int sceneCount() const { return static_cast<int>(scenes_.size()); }
    int indexOf(std::string_view name) const;

    AssetLibrary& assets() { return assets_; }

    // Requests; an unknown scene is logged and nothing else happens.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    std::shared_ptr<SceneLoadOperation> loadSceneAsync(std::string_view name);
    std::shared_ptr<SceneLoadOperation> loadSceneAsync(int buildIndex);

    // At once, replacing the current scene: the start of the program and tests. A scene file path works too.
    std::optional<std::string> loadNow(std::string_view nameOrFile);

    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneIndex() const { return activeIndex_; }
    bool loadPending() const { return request_.has_value(); }

    // Called after each load with the new scene's build index (-1 for a file outside the build list).
    void addSceneLoadedListener(const void* key, std::function<void(int, const std::string&)> fn);
    void removeSceneLoadedListener(const void* key);

    void endFrame(World& w) override;

  private:
    struct Request {
        int index = -1;
        std::string file;
        std::string name;
        std::shared_ptr<SceneLoadOperation> op;
    };
    std::optional<Request> resolve(std::string_view name);
    std::optional<Request> resolve(int index);
    void request(std::optional<Request> r, const std::string& what);
    std::optional<std::string> perform(const Request& r);

    World* world_;
    std::vector<SceneEntry> scenes_;
    AssetLibrary assets_;
    std::string baseDir_;
    std::optional<Request> request_;
    std::string activeName_;
    int activeIndex_ = -1;
    std::vector<std::pair<const void*, std::function<void(int, const std::string&)>>> listeners_;
};

}  // namespace pf

// The persistent data folder: the only place the game reads and writes files of its own. Every name is one
// plain file or folder name checked against a short allow-list, because some come from remote lists (a
// bundle id + ".dat"): letters, digits, '.', '_' and '-', 1 to 128 characters, no "..", and no leading '.'
// (temporary files of atomic writes start with one). A refused name is logged and the call fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

class World;

class DataFolder {
  public:
    // The folder itself is not created here; open() and folder() create what they return.
    explicit DataFolder(std::filesystem::path root) : root_(std::move(root)) {}

    // pf::resolveDataDir(appName, overrideDir): the --data-dir folder when given, else the user's one.
    static std::optional<DataFolder> open(std::string_view appName,
                                          const std::filesystem::path& overrideDir = {});

    // The world's folder, set by the program (or a test); of() is null until then.
    static DataFolder& install(World& w, std::filesystem::path root);
    static DataFolder* of(World& w);

    const std::filesystem::path& root() const { return root_; }

    // Why a name is refused, or nullopt when it is acceptable.
    static std::optional<std::string> checkName(std::string_view name);

    bool exists(std::string_view name) const;
    std::optional<std::string> readText(std::string_view name) const;
    std::optional<std::vector<uint8_t>> readBytes(std::string_view name) const;
    // Replaces the file atomically: a temporary file in the same folder, flushed to disk, then renamed over
    // the old one, so a crash leaves the old or the new content, never a mix.
    bool write(std::string_view name, std::span<const uint8_t> bytes) const;
    bool write(std::string_view name, std::string_view text) const;
    // True when a file was removed; false when there was none (not logged) or it could not be removed.
    bool remove(std::string_view name) const;

    bool hasFolder(std::string_view name) const;
    // A sub-folder (created, mode 0700, when missing); nullopt for a bad name or a failure (logged).
    std::optional<DataFolder> folder(std::string_view name) const;

  private:
    std::optional<std::filesystem::path> pathOf(std::string_view name, const char* what) const;
    std::filesystem::path root_;
};

}  // namespace pf

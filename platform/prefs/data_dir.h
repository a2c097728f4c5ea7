// The user's persistent data folder, where the settings file lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pf {

// $XDG_DATA_HOME/<app> (only an absolute XDG_DATA_HOME counts, as the XDG rules ask), else
// ~/.local/share/<app>; created (mode 0700) if missing. Empty when no home folder is known, the name
// is not a plain folder name, or the folder cannot be created (logged).
std::optional<std::filesystem::path> defaultDataDir(std::string_view appName);

// The caller's folder (a --data-dir flag) when given, created if missing; else defaultDataDir(appName).
std::optional<std::filesystem::path> resolveDataDir(std::string_view appName,
                                                    const std::filesystem::path& overrideDir = {});

}  // namespace pf

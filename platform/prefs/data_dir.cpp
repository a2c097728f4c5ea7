/*
 * Picks the per-user folder for an application's data and makes sure it exists before handing out
 * its path. resolveDataDir takes the caller's folder when one is given; otherwise defaultDataDir
 * builds one from XDG_DATA_HOME or the home folder. Both end in ensureDir, which creates missing
 * levels and logs a failure, so a returned path was a directory at that moment.
 */
#include "platform/prefs/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/base/log.h"

namespace pf {
namespace {

std::optional<std::filesystem::path> homeDir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home);
    // HOME can be missing under service managers; the password database still knows the folder.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit, hence the fallback size. The entry's
    // strings live in this buffer, so pw_dir is copied into a path before returning.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

// Missing levels get 0700: the folder holds one user's progress and nobody else's business.
bool makeDirs(const std::filesystem::path& dir, std::string& reason) {
    std::filesystem::path sofar;
    for (const auto& part : dir) {
        // For /a/b this grows as /, /a, /a/b; a level that is already there gives EEXIST and
        // counts as done.
        sofar /= part;
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = sofar.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    std::error_code ec;
    // A plain file of that name gives EEXIST too, so the last level is checked.
    if (!std::filesystem::is_directory(dir, ec)) {
        reason = dir.string() + " is not a folder";
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> ensureDir(const std::filesystem::path& dir) {
    std::string reason;
    if (makeDirs(dir, reason)) return dir;
    logError("Could not create the data folder " + reason);
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> defaultDataDir(std::string_view appName) {
    // The name must stay one path component: a slash or a dot name would lead elsewhere, and a NUL
    // would cut the path short in the C calls.
    if (appName.empty() || appName == "." || appName == ".." || appName.find('/') != std::string_view::npos ||
        appName.find('\0') != std::string_view::npos) {
        logGuard("defaultDataDir: the application name is not a plain folder name");
        return std::nullopt;
    }
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::optional<std::filesystem::path> home = homeDir();
        if (!home) {
            logError("Could not find a data folder: neither XDG_DATA_HOME nor a home folder is set");
            return std::nullopt;
        }
        base = *home / ".local" / "share";
    }
    return ensureDir(base / std::string(appName));
}

std::optional<std::filesystem::path> resolveDataDir(std::string_view appName,
                                                    const std::filesystem::path& overrideDir) {
    if (overrideDir.empty()) return defaultDataDir(appName);
    return ensureDir(overrideDir);
}

}  // namespace pf

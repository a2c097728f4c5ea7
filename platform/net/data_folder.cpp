/*
 * Reads, writes and removes files by plain name inside one folder. Every operation on a name first
 * goes through pathOf, which applies checkName and joins the name to root_, so a refused name
 * never reaches the file system. Failures are logged and come back as false or an empty optional,
 * while a file that simply isn't there is reported without a log line. Writes fill a temporary
 * file and rename it over the target. A World can hold one folder as a service, set by install and
 * found by of.
 */
#include "platform/net/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/log.h"
#include "platform/prefs/data_dir.h"
#include "platform/runtime/world.h"

namespace pf {

namespace {

constexpr size_t kMaxName = 128;

// A name as it may appear in a log line: bad names can hold control bytes or be very long.
std::string printable(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (name.size() > 64) out += "...";
    return out;
}

std::string lastError() {
    return std::strerror(errno);
}

// write() may take only part of the data, so this loops over the rest and retries after a signal.
// A result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

struct DataFolderService : Service {
    explicit DataFolderService(std::filesystem::path root) : folder(std::move(root)) {}
    DataFolder folder;
};

}  // namespace

std::optional<DataFolder> DataFolder::open(std::string_view appName,
                                           const std::filesystem::path& overrideDir) {
    std::optional<std::filesystem::path> dir = resolveDataDir(appName, overrideDir);
    if (!dir) return std::nullopt;
    return DataFolder(*dir);
}

DataFolder& DataFolder::install(World& w, std::filesystem::path root) {
    if (auto* s = w.service<DataFolderService>()) {
        // Replacing the folder inside the existing service keeps its address, so references from
        // an earlier install or of stay valid and see the new root.
        s->folder = DataFolder(std::move(root));
        return s->folder;
    }
    return w.addService(std::make_unique<DataFolderService>(std::move(root)))->folder;
}

DataFolder* DataFolder::of(World& w) {
    auto* s = w.service<DataFolderService>();
    return s ? &s->folder : nullptr;
}

// Gives the reason for refusal; an empty result means the name is acceptable.
std::optional<std::string> DataFolder::checkName(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxName) return "the name is longer than " + std::to_string(kMaxName) + " characters";
    // This also keeps callers away from the temporary files of write, whose names start with a
    // dot.
    if (name.front() == '.') return "the name starts with '.'";
    // Refused anywhere in the name, so "a..b" fails too.
    if (name.find("..") != std::string_view::npos) return "the name contains \"..\"";
    for (char c : name) {
        if (c == '/' || c == '\\') return "the name contains a path separator";
        if (c == '\0') return "the name contains a NUL byte";
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return "the name contains a character other than letters, digits, '.', '_' and '-'";
    }
    return std::nullopt;
}

// `what` is the verb phrase for the log line, as in "refused to read".
std::optional<std::filesystem::path> DataFolder::pathOf(std::string_view name, const char* what) const {
    if (std::optional<std::string> why = checkName(name)) {
        logWarning(std::string("Data folder: refused to ") + what + " '" + printable(name) + "': " + *why);
        return std::nullopt;
    }
    return root_ / std::string(name);
}

bool DataFolder::exists(std::string_view name) const {
    auto p = pathOf(name, "look for");
    // The error_code overload turns a failed lookup into false instead of an exception.
    std::error_code ec;
    return p && std::filesystem::is_regular_file(*p, ec);
}

std::optional<std::vector<uint8_t>> DataFolder::readBytes(std::string_view name) const {
    auto p = pathOf(name, "read");
    if (!p) return std::nullopt;
    int fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary answer and stays quiet. An empty file differs from it:
        // that returns an empty vector.
        if (errno != ENOENT) logWarning("Data folder: could not read " + p->string() + ": " + lastError());
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    uint8_t buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A failure midway discards the bytes read so far, so callers never get a truncated file.
        if (n < 0) {
            logWarning("Data folder: could not read " + p->string() + ": " + lastError());
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> DataFolder::readText(std::string_view name) const {
    auto bytes = readBytes(name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool DataFolder::write(std::string_view name, std::string_view text) const {
    return write(name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Replaces the file as a whole: until the rename, readers find the old contents, and a failed
// write leaves them untouched.
bool DataFolder::write(std::string_view name, std::span<const uint8_t> bytes) const {
    auto p = pathOf(name, "write");
    if (!p) return false;
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    std::string temp = (root_ / std::string(".").append(name).append(".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        logWarning("Data folder: could not write " + p->string() + ": " + lastError());
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // Taken now because the close below can overwrite errno.
    std::string why = ok ? "" : lastError();
    // close can report a late write error; an earlier failure keeps its own reason.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = lastError();
    }
    if (ok && std::rename(temp.c_str(), p->c_str()) != 0) {
        ok = false;
        why = lastError();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        logWarning("Data folder: could not write " + p->string() + ": " + why);
        return false;
    }
    // The rename itself lives in the folder's entry list: flush that too.
    int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here doesn't change the result.
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

// True only when this call deleted something; a missing file gives false without a log line.
bool DataFolder::remove(std::string_view name) const {
    auto p = pathOf(name, "remove");
    if (!p) return false;
    if (::unlink(p->c_str()) == 0) return true;
    if (errno != ENOENT) logWarning("Data folder: could not remove " + p->string() + ": " + lastError());
    return false;
}

bool DataFolder::hasFolder(std::string_view name) const {
    auto p = pathOf(name, "look for the folder");
    std::error_code ec;
    return p && std::filesystem::is_directory(*p, ec);
}

std::optional<DataFolder> DataFolder::folder(std::string_view name) const {
    auto p = pathOf(name, "open the folder");
    if (!p) return std::nullopt;
    // Creates the folder for its owner only. EEXIST is accepted, but a plain file of that name
    // causes it too, hence the directory check below.
    if (mkdir(p->c_str(), 0700) != 0 && errno != EEXIST) {
        logWarning("Data folder: could not create " + p->string() + ": " + lastError());
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(*p, ec)) {
        logWarning("Data folder: " + p->string() + " is not a folder");
        return std::nullopt;
    }
    // The result is rooted at the subfolder and applies the same name rules there, so deeper
    // levels are reached one call at a time.
    return DataFolder(*p);
}

}  // namespace pf

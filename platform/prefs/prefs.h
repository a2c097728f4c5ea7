// Settings store: typed key-value preferences held in memory and written behind to one SQLite file.
//
// Reads and writes touch only the in-memory map, so the game may read keys every frame and write
// hundreds in one frame. flush() (the frame calls it at the end of every frame that changed something,
// at scene change and at exit) writes the changed and deleted keys in one transaction; with WAL, a
// process kill loses at most the changes made since the last flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pf {

inline constexpr const char* kPrefsFileName = "prefs.sqlite";

// Text values above this size are refused (bytes).
inline constexpr std::size_t kPrefsMaxTextBytes = std::size_t{1} << 20;

// In the order of the stored variant: typeOf() relies on it.
enum class PrefType { Int, Float, String };

class Prefs {
  public:
    // Opens or creates the file. Never fails outright: a file unreadable as a settings database is
    // renamed to "<name>.corrupt-<n>" and replaced by a fresh one; a file that cannot be opened or
    // written leaves the store working in memory and failing (set* and flush() report false) until a
    // later flush manages to write.
    static std::unique_ptr<Prefs> openFile(const std::filesystem::path& path);
    // openFile(dir / kPrefsFileName).
    static std::unique_ptr<Prefs> openInDir(const std::filesystem::path& dir);
    // No file: flush() is a no-op that succeeds.
    static std::unique_ptr<Prefs> memoryOnly();

    // Writes whatever is still dirty (best effort; failures are logged).
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    bool hasKey(std::string_view key) const;
    std::optional<PrefType> typeOf(std::string_view key) const;
    // A missing key, or a key holding another type, reads the fallback.
    std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) const;
    float getFloat(std::string_view key, float fallback = 0.f) const;
    std::string getString(std::string_view key, std::string_view fallback = "") const;

    // The value is visible at once and replaces a value of any type. Returns false while the store
    // is failing (the value is kept in memory all the same) and for text above kPrefsMaxTextBytes
    // (refused, nothing stored).
    bool setInt(std::string_view key, std::int32_t value);
    bool setFloat(std::string_view key, float value);
    bool setString(std::string_view key, std::string_view value);

    void deleteKey(std::string_view key);
    void deleteAll();

    // Sorted by byte order.
    std::vector<std::string> keys() const;

    // Something changed since the last successful flush.
    bool isDirty() const;
    // Writes changed and deleted keys in one transaction. False when the write failed: the keys stay
    // dirty and the next flush tries again.
    bool flush();

    // The last attempt to open or write the file failed.
    bool isFailing() const { return failing_; }
    bool isPersistent() const { return persistent_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    using Value = std::variant<std::int32_t, float, std::string>;
    enum class OpenStatus { Writable, ReadableOnly, Unavailable };

    Prefs() = default;

    bool set(std::string_view key, Value value);
    const Value* find(std::string_view key) const;

    OpenStatus open(std::string& reason);
    OpenStatus openOnce(std::string& reason, bool& corrupt);
    bool moveAside(std::string& reason);
    bool loadRows(std::string& reason);
    // SQLite's result code.
    int writeDirty(std::string& reason);
    void close();
    void markFailing(std::string_view reason);
    void markWorking();

    std::filesystem::path path_;
    bool persistent_ = false;
    bool failing_ = false;
    // Logged once per run of failed flushes, so a failing disk does not flood the log every frame.
    bool reportedWriteFailure_ = false;
    sqlite3* db_ = nullptr;
    // The file is open with its statements prepared; otherwise the next flush opens it again.
    bool writable_ = false;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* clear_ = nullptr;

    std::map<std::string, Value, std::less<>> values_;
    // Keys whose stored row must be rewritten (present in values_) or removed (absent).
    std::set<std::string, std::less<>> dirty_;
    // deleteAll() since the last flush: every stored row goes before the dirty keys are written.
    bool clearPending_ = false;
};

}  // namespace pf

// Sections: statement helpers; factories and lifetime; reads and writes; opening the file (schema,
// corrupt files); flushing.
#include "platform/prefs/prefs.h"

#include <sqlite3.h>

#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/base/log.h"

namespace pf {
namespace {

// Stored in PRAGMA user_version; any other number is a file this build cannot read.
constexpr int kSchemaVersion = 1;
// A second instance of the game may hold the write lock for a moment; a frame waits no longer (ms).
constexpr int kBusyTimeoutMs = 50;

// These names go into the type column and loadRows compares against them: changing one makes it
// skip the rows already stored under the old name.
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeString = "string";

// The value column has no declared type, so SQLite keeps each value in the storage class it was bound
// with. Floats are kept as their IEEE bit pattern: SQLite turns a NaN into NULL.
constexpr const char* kCreateSql =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID";
// REPLACE covers new and existing keys alike, so a flush need not know whether the file already
// has the key.
constexpr const char* kUpsertSql = "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteSql = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kClearSql = "DELETE FROM prefs";
constexpr const char* kSelectSql = "SELECT key, type, value FROM prefs";

// Owns one prepared statement for the length of a scope. A failed prepare leaves a null handle,
// which sqlite3_finalize accepts; copying is off because two owners would finalize the same handle
// twice.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    int rc() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

// The message belongs to the latest call on the connection, so this has to run before any further
// SQLite call, a rollback or close included. Without a connection the code's general text is used.
std::string describe(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int sysErr = db ? sqlite3_system_errno(db) : 0;
    if (sysErr != 0) text += std::string(" (") + std::strerror(sysErr) + ")";
    return text;
}

bool isCorruptCode(int rc) {
    // With extended result codes on, the low byte holds the primary code: 267
    // (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// An empty view may carry a null pointer, which SQLite would store as NULL instead of "".
int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_STATIC means SQLite takes no copy: the text must stay alive and unchanged until the
    // statement has run and its bindings are cleared.
    return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

// The text is fetched before its size because fetching may convert the value, which changes the
// byte count. The view points into SQLite's memory and ends with the next step, reset or finalize,
// so text that must last longer is copied.
std::string_view columnText(sqlite3_stmt* stmt, int index) {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    int size = sqlite3_column_bytes(stmt, index);
    return data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view();
}

// Runs a statement that yields one row and reads its first column as text; rc is SQLite's code.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    Statement st(db, sql);
    if (!st.ok()) return st.rc();
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        out = std::string(columnText(st.get(), 0));
        return SQLITE_OK;
    }
    // No row at all counts as an error, since callers would otherwise go on with an unset result.
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

int queryInt(sqlite3* db, const char* sql, std::int64_t& out) {
    Statement st(db, sql);
    if (!st.ok()) return st.rc();
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int64(st.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

// Floats are compared by bits: a NaN equals the same NaN, so saving it again costs no write, while
// 0.0 and -0.0 differ and the change is stored. Different types are different values, even int 1
// and float 1.0.
bool sameValue(const std::variant<std::int32_t, float, std::string>& a,
               const std::variant<std::int32_t, float, std::string>& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    return a == b;
}

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    // += appends to the file name itself, giving "name-wal"; /= would start a new path level.
    out += std::string(suffix);
    return out;
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link counts as present and its
    // name is not taken for a rename.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

// Hands back a usable store even when the file cannot be written: values read before the failure
// are kept, setters work in memory and return false, and each later flush tries to open the file
// again.
std::unique_ptr<Prefs> Prefs::openFile(const std::filesystem::path& path) {
    std::unique_ptr<Prefs> prefs(new Prefs());
    prefs->persistent_ = true;
    prefs->path_ = path;
    std::string reason;
    if (prefs->open(reason) != OpenStatus::Writable) {
        logWarning("Could not open preference file " + path.string() + " for writing: " + reason +
                   "; settings are kept in memory");
        prefs->failing_ = true;
    }
    return prefs;
}

std::unique_ptr<Prefs> Prefs::openInDir(const std::filesystem::path& dir) {
    return openFile(dir / kPrefsFileName);
}

std::unique_ptr<Prefs> Prefs::memoryOnly() {
    return std::unique_ptr<Prefs>(new Prefs());
}

Prefs::~Prefs() {
    // Last chance to store pending changes; the result is dropped, as nobody is left to retry. It
    // has to come before close, which frees the statements flush uses.
    if (persistent_ && isDirty()) flush();
    close();
}

// The pointer leads into values_, so it must not be kept across a set, delete or clear.
const Prefs::Value* Prefs::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool Prefs::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<PrefType> Prefs::typeOf(std::string_view key) const {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    // index() is the position of the held type in Value, so PrefType must number its entries in
    // the same order.
    return static_cast<PrefType>(v->index());
}

// There is no conversion between types: with float 2.0 stored under a key, getInt(key, 7) gives 7.
// The other getters follow the same rule.
std::int32_t Prefs::getInt(std::string_view key, std::int32_t fallback) const {
    const Value* v = find(key);
    const std::int32_t* i = v ? std::get_if<std::int32_t>(v) : nullptr;
    return i ? *i : fallback;
}

float Prefs::getFloat(std::string_view key, float fallback) const {
    const Value* v = find(key);
    const float* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : fallback;
}

std::string Prefs::getString(std::string_view key, std::string_view fallback) const {
    const Value* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(fallback);
}

bool Prefs::setInt(std::string_view key, std::int32_t value) {
    return set(key, value);
}

bool Prefs::setFloat(std::string_view key, float value) {
    return set(key, value);
}

bool Prefs::setString(std::string_view key, std::string_view value) {
    // The limit counts bytes, not characters, and a text of exactly that size passes. A refused
    // value leaves the old one in place.
    if (value.size() > kPrefsMaxTextBytes) {
        logWarning("Refused preference value for key \"" + std::string(key) +
                   "\": " + std::to_string(value.size()) + " bytes, the limit is " +
                   std::to_string(kPrefsMaxTextBytes));
        return false;
    }
    return set(key, std::string(value));
}

// The result reports the health of the store, not whether the value was taken: during a failure it
// is false, yet the new value is in memory and waits for the next flush.
bool Prefs::set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else if (!sameValue(it->second, value)) {
        it->second = std::move(value);
    } else {
        // Rewriting an unchanged value is common (options screens save everything) and costs no write.
        return !failing_;
    }
    // dirty_ holds keys without values; writeDirty looks the value up at flush time, so ten
    // changes to one key cost one row write.
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
    return !failing_;
}

void Prefs::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    // A dirty key that has no entry in values_ is how a deletion is recorded; writeDirty turns it
    // into a DELETE.
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void Prefs::deleteAll() {
    values_.clear();
    // Earlier single changes are moot once the whole table is to be emptied. Keys set after this
    // become dirty again and are written after the clear, in the same transaction.
    dirty_.clear();
    clearPending_ = true;
}

std::vector<std::string> Prefs::keys() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
}

bool Prefs::isDirty() const {
    return clearPending_ || !dirty_.empty();
}

// Can be called repeatedly, since every handle is nulled after release. sqlite3_close_v2 also
// copes with a Statement still in scope in openOnce: the connection then lingers until that
// statement is finalized.
void Prefs::close() {
    for (sqlite3_stmt** st : {&upsert_, &erase_, &clear_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    writable_ = false;
}

// Opens the file, with one retry after a corrupt one was moved away. A file that is merely locked
// or not accessible when opened is left where it is.
Prefs::OpenStatus Prefs::open(std::string& reason) {
    bool corrupt = false;
    OpenStatus status = openOnce(reason, corrupt);
    if (!corrupt) return status;
    if (!moveAside(reason)) return OpenStatus::Unavailable;
    // Values already in memory (the file went bad during the session) belong in the fresh file.
    for (const auto& [key, value] : values_)
        if (dirty_.find(key) == dirty_.end()) dirty_.insert(key);
    status = openOnce(reason, corrupt);
    if (corrupt) {
        close();
        reason = "a fresh file is unreadable too: " + reason;
        return OpenStatus::Unavailable;
    }
    return status;
}

// One attempt to check, load and prepare the file. Unavailable closes the connection; ReadableOnly
// means the checks passed but writing cannot be set up. The corrupt flag is separate because it
// alone decides whether open moves the file aside.
Prefs::OpenStatus Prefs::openOnce(std::string& reason, bool& corrupt) {
    corrupt = false;
    close();
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails; it carries the message
        // and still has to be closed.
        reason = describe(db_, rc);
        close();
        return OpenStatus::Unavailable;
    }
    // From here on results carry extended codes, which is why isCorruptCode masks them.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // Reading checks first, so a file that opens read-only still lends its values to this session.
    auto fail = [&](int code, std::string why) {
        corrupt = isCorruptCode(code);
        // The text was built by the caller while the connection was still open; after close its
        // message would be gone.
        reason = std::move(why);
        close();
        return OpenStatus::Unavailable;
    };
    auto failCorrupt = [&](std::string why) {
        corrupt = true;
        reason = std::move(why);
        close();
        return OpenStatus::Unavailable;
    };

    std::int64_t version = 0;
    // Opening does not yet read the content, so a file that is no database at all first shows up
    // here, as SQLITE_NOTADB.
    rc = queryInt(db_, "PRAGMA user_version", version);
    if (rc != SQLITE_OK) return fail(rc, describe(db_, rc));
    std::string check;
    rc = queryText(db_, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return fail(rc, describe(db_, rc));
    // The check yields the single row "ok" or a list of problems, of which the first is reported.
    if (check != "ok") return failCorrupt("integrity check: " + check);

    std::int64_t objects = 0;
    rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects);
    if (rc != SQLITE_OK) return fail(rc, describe(db_, rc));
    bool fresh = false;
    if (version == 0) {
        // A new, empty database has version 0 and no objects. Version 0 with objects is a database
        // made by something else, so it is moved aside rather than written into.
        if (objects != 0) return failCorrupt("not a settings database (no schema version)");
        fresh = true;
    } else if (version != kSchemaVersion) {
        return failCorrupt("schema version " + std::to_string(version) + ", this build reads " +
                           std::to_string(kSchemaVersion));
    } else {
        // The names are joined in column order, so a renamed, missing, added or reordered column
        // fails the comparison below. A missing table yields no rows and fails it too.
        Statement info(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid");
        if (!info.ok()) return fail(info.rc(), describe(db_, info.rc()));
        std::string columns;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
            columns += std::string(columnText(info.get(), 0)) + ",";
        if (rc != SQLITE_DONE) return fail(rc, describe(db_, rc));
        if (columns != "key,type,value,") return failCorrupt("unexpected settings table (" + columns + ")");
    }
    if (!fresh && !loadRows(reason)) {
        corrupt = true;
        close();
        return OpenStatus::Unavailable;
    }

    // Writing set-up: failures here leave the loaded values in memory and the store failing.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        reason = "the file is read-only";
        // The connection stays open but writable_ is false, so the next flush runs open again,
        // which closes this one first.
        return OpenStatus::ReadableOnly;
    }
    std::string mode;
    rc = queryText(db_, "PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) {
        reason = describe(db_, rc);
        return OpenStatus::ReadableOnly;
    }
    if (mode != "wal") logWarning("Preference file " + path_.string() + " keeps journal mode " + mode);
    // With WAL, NORMAL loses nothing committed when the process dies (only on power loss), and spares
    // the frame an fsync per flush.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (fresh) {
        // Table and version number go in together: a crash between them would leave a table with
        // version 0, which the check above takes for a foreign file. IMMEDIATE takes the write
        // lock at once, so a lock conflict shows here.
        rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kCreateSql, nullptr, nullptr, nullptr);
        // The literal has to change together with kSchemaVersion, or a fresh file would be
        // rejected at its next opening.
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            reason = describe(db_, rc);
            // Autocommit is on when no transaction is open, because BEGIN failed or SQLite rolled
            // back by itself; ROLLBACK would then be an error of its own.
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return OpenStatus::ReadableOnly;
        }
    }
    const std::pair<sqlite3_stmt**, const char*> prepared[] = {
        {&upsert_, kUpsertSql}, {&erase_, kDeleteSql}, {&clear_, kClearSql}};
    for (auto [stmt, sql] : prepared) {
        // The flag tells SQLite that these statements are kept for long and reused. They go
        // straight into the members, so close frees the ones already made if a later one fails.
        rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
        if (rc != SQLITE_OK) {
            reason = describe(db_, rc);
            return OpenStatus::ReadableOnly;
        }
    }
    // Set last: flush takes writable_ to mean that all three statements exist.
    writable_ = true;
    return OpenStatus::Writable;
}

// Merges stored rows under what this session already holds: a key changed, deleted or cleared in
// memory (possible when the file only opened on a later flush) keeps the in-memory state.
bool Prefs::loadRows(std::string& reason) {
    Statement st(db_, kSelectSql);
    if (!st.ok()) {
        reason = describe(db_, st.rc());
        return false;
    }
    int skipped = 0;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = st.get();
        // The storage class is asked for before any text is fetched, since it is not defined after
        // a conversion. One bad row is counted and passed over, so the rest still load.
        if (sqlite3_column_type(row, 0) != SQLITE_TEXT || sqlite3_column_type(row, 1) != SQLITE_TEXT) {
            ++skipped;
            continue;
        }
        std::string key(columnText(row, 0));
        std::string_view type = columnText(row, 1);
        int storage = sqlite3_column_type(row, 2);
        std::int64_t number = sqlite3_column_int64(row, 2);
        Value value;
        // Type name, storage class and range must all agree: 3000000000 marked as int does not fit
        // 32 bits and is skipped instead of wrapped.
        if (type == kTypeInt && storage == SQLITE_INTEGER &&
            number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max()) {
            value = static_cast<std::int32_t>(number);
        } else if (type == kTypeFloat && storage == SQLITE_INTEGER && number >= 0 &&
                   number <= std::numeric_limits<std::uint32_t>::max()) {
            // Undoes the bit pattern: 1065353216 is 0x3F800000, which comes back as 1.0.
            value = std::bit_cast<float>(static_cast<std::uint32_t>(number));
        } else if (type == kTypeString && storage == SQLITE_TEXT) {
            value = std::string(columnText(row, 2));
        } else {
            ++skipped;
            continue;
        }
        // dirty_ catches keys deleted in memory, which values_ no longer shows; without it they
        // would return from the file.
        if (clearPending_ || values_.contains(key) || dirty_.contains(key)) continue;
        values_.emplace(std::move(key), std::move(value));
    }
    if (rc != SQLITE_DONE) {
        // Rows merged before the error stay in values_. Once the bad file is moved aside, open
        // marks them dirty, so they are carried over into the fresh one.
        reason = describe(db_, rc);
        return false;
    }
    if (skipped > 0)
        logWarning("Skipped " + std::to_string(skipped) + " unreadable rows in preference file " +
                   path_.string());
    return true;
}

bool Prefs::moveAside(std::string& reason) {
    close();
    std::filesystem::path target;
    for (int n = 1;; ++n) {
        // Takes the first free number: with ".corrupt-1" present the file becomes ".corrupt-2",
        // and earlier copies are kept.
        target = withSuffix(path_, ".corrupt-" + std::to_string(n));
        if (!pathExists(target)) break;
    }
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) {
        logWarning("Preference file " + path_.string() + " is unreadable (" + reason +
                   ") and could not be moved aside: " + ec.message());
        reason = "unreadable file could not be moved aside: " + ec.message();
        return false;
    }
    // A journal left beside the old file would be replayed into the fresh one.
    for (std::string_view side : {"-wal", "-journal"}) {
        std::filesystem::path from = withSuffix(path_, side);
        if (!pathExists(from)) continue;
        // SQLite finds a journal by the database's name plus suffix, so renaming it to match the
        // target keeps the pair together. If that fails it is removed, as it must not stay beside
        // the fresh file.
        std::filesystem::rename(from, withSuffix(target, side), ec);
        if (ec) std::filesystem::remove(from, ec);
    }
    // The shared-memory file is just an index of the WAL, which SQLite rebuilds when needed, so it
    // is dropped rather than moved.
    std::filesystem::remove(withSuffix(path_, "-shm"), ec);
    logWarning("Preference file " + path_.string() + " is unreadable (" + reason + "); moved aside to " +
               target.string() + ", starting with default settings");
    return true;
}

// Writes all pending changes or none. On failure dirty_ and clearPending_ stay as they are, so the
// next flush repeats the whole batch.
bool Prefs::flush() {
    if (!persistent_) {
        dirty_.clear();
        clearPending_ = false;
        return true;
    }
    std::string reason;
    if (!writable_) {
        // Each flush without a writable file tries again. Opening can itself mark keys dirty,
        // after a corrupt file was replaced, so isDirty is asked afterwards.
        if (open(reason) != OpenStatus::Writable) {
            markFailing("cannot open " + path_.string() + ": " + reason);
            return false;
        }
    }
    if (!isDirty()) {
        // A successful reopening ends the failing state even when there is nothing to write.
        markWorking();
        return true;
    }
    if (int rc = writeDirty(reason); rc != SQLITE_OK) {
        // A file damaged under a running game is reopened, and so moved aside, by the next flush.
        if (isCorruptCode(rc)) close();
        markFailing(reason + " (" + path_.string() + ")");
        return false;
    }
    dirty_.clear();
    clearPending_ = false;
    markWorking();
    return true;
}

int Prefs::writeDirty(std::string& reason) {
    // The reset makes the statement usable again after success and failure alike; it repeats the
    // error of the step, so its result is ignored. Bindings are cleared because they point at text
    // SQLite does not own.
    auto run = [&](sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // The clear must precede the single keys: after deleteAll and setInt("a", 1) the file ends up
    // with just "a", where the other order would leave it empty.
    if (rc == SQLITE_OK && clearPending_) rc = run(clear_);
    for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it) {
        const Value* v = find(*it);
        if (!v) {
            rc = bindText(erase_, 1, *it);
            if (rc == SQLITE_OK) rc = run(erase_);
            continue;
        }
        // From here each bind runs only if the one before succeeded, so the first error skips the
        // write and ends the loop.
        rc = bindText(upsert_, 1, *it);
        if (const std::int32_t* i = std::get_if<std::int32_t>(v)) {
            if (rc == SQLITE_OK) rc = bindText(upsert_, 2, kTypeInt);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, *i);
        } else if (const float* f = std::get_if<float>(v)) {
            if (rc == SQLITE_OK) rc = bindText(upsert_, 2, kTypeFloat);
            // Going through an unsigned 32-bit number keeps the stored integer non-negative, as
            // loadRows demands: -1.0 is 0xBF800000 and is stored as 3212836864.
            if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<std::uint32_t>(*f));
        } else {
            if (rc == SQLITE_OK) rc = bindText(upsert_, 2, kTypeString);
            if (rc == SQLITE_OK) rc = bindText(upsert_, 3, std::get<std::string>(*v));
        }
        if (rc == SQLITE_OK) rc = run(upsert_);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return rc;
    // The message is read before the rollback, which would replace it with its own.
    reason = describe(db_, rc);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

void Prefs::markFailing(std::string_view reason) {
    // Logged once per outage, so a game that flushes often does not fill the log; markWorking arms
    // the message again.
    if (!reportedWriteFailure_) logError("Could not store preference value: " + std::string(reason));
    reportedWriteFailure_ = true;
    failing_ = true;
}

void Prefs::markWorking() {
    // Reported just when a failure was logged before, so ordinary flushes stay silent.
    if (reportedWriteFailure_) logInfo("Preference file " + path_.string() + " is written again");
    reportedWriteFailure_ = false;
    failing_ = false;
}

}  // namespace pf

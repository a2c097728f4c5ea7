/*
 * Tests the typed preference store end to end: values held in memory, then saved to and reloaded
 * from a SQLite file, then damaged files, refused writes and the choice of data folder. The file
 * tests share a pattern: one store writes inside an inner scope, the scope's end closes it, and a
 * second store opens the same path to show what reached the disk. Helpers below prepare raw files
 * or databases without going through the store, and small scope objects change process-wide limits
 * or environment variables and put them back.
 */
#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/log.h"
#include "platform/prefs/data_dir.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace pf {
namespace {

// Matched as a substring of log lines by the write-failure tests, so it has to stay in step with
// the text the store logs when a write fails.
constexpr const char* kStoreError = "Could not store preference value";

// Fixes the directory prefix so that the type can be default-constructed, which lets the fixture
// below hold one as a plain member.
class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("prefs_test") {}
};

// Binary mode keeps the bytes untouched, so results can be compared exactly. A file that cannot be
// opened gives an empty string rather than an error, so a missing file shows up as a mismatch in
// the caller's comparison.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held before. The stream closes when the function returns, so the
// bytes can be read by whoever opens the path next.
void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a file with SQLite directly, standing in for files written by other programs or versions.
void writeDatabase(const fs::path& path, const char* sql) {
    // The ASSERT leaves this helper alone, not the calling test, which carries on after a failed
    // open. A failed statement is merely recorded, so the error text is still freed and the
    // connection still closed before the store or readBytes touches the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Ordinary float equality would be wrong both ways here: 0 == -0 is true although the bits differ,
// and NaN == NaN is false even for identical bits. Comparing the 32-bit patterns tells zeros apart
// and matches a NaN together with its payload.
bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

using Stored = std::variant<std::int32_t, float, std::string>;

// One key with its expected value. The active alternative of the variant decides which setter
// store() calls and which type expectStored() demands.
struct Entry {
    std::string key;
    Stored value;
};

// Expects success from the setter, so it suits a store that is neither failing nor given text
// above the size cap.
void store(Prefs& prefs, const Entry& e) {
    if (auto* i = std::get_if<std::int32_t>(&e.value)) {
        EXPECT_TRUE(prefs.setInt(e.key, *i));
    } else if (auto* f = std::get_if<float>(&e.value)) {
        EXPECT_TRUE(prefs.setFloat(e.key, *f));
    } else {
        EXPECT_TRUE(prefs.setString(e.key, std::get<std::string>(e.value)));
    }
}

// Counterpart of store(): checks presence, type and value. The fallbacks (12345, 12345.f,
// "fallback") appear nowhere in trickyEntries(), so a read that quietly fell back cannot pass for
// a correct one.
void expectStored(const Prefs& prefs, const Entry& e) {
    SCOPED_TRACE("key \"" + e.key + "\"");
    // Stops this helper for a missing key, avoiding follow-on failures, while the caller's loop
    // goes on to the next entry.
    ASSERT_TRUE(prefs.hasKey(e.key));
    if (auto* i = std::get_if<std::int32_t>(&e.value)) {
        EXPECT_EQ(prefs.typeOf(e.key), PrefType::Int);
        EXPECT_EQ(prefs.getInt(e.key, 12345), *i);
    } else if (auto* f = std::get_if<float>(&e.value)) {
        EXPECT_EQ(prefs.typeOf(e.key), PrefType::Float);
        float got = prefs.getFloat(e.key, 12345.f);
        EXPECT_TRUE(sameBits(got, *f))
            << std::bit_cast<std::uint32_t>(got) << " vs " << std::bit_cast<std::uint32_t>(*f);
    } else {
        EXPECT_EQ(prefs.typeOf(e.key), PrefType::String);
        EXPECT_EQ(prefs.getString(e.key, "fallback"), std::get<std::string>(e.value));
    }
}

// ---- In memory

TEST(PrefsMemory, TypedReadsFallBackForMissingKeysAndOtherTypes) {
    auto prefs = Prefs::memoryOnly();
    EXPECT_FALSE(prefs->isPersistent());
    EXPECT_TRUE(prefs->setInt("level", 3));
    EXPECT_TRUE(prefs->setFloat("volume", 0.25f));
    EXPECT_TRUE(prefs->setString("name", "Ana"));

    EXPECT_EQ(prefs->getInt("level"), 3);
    EXPECT_EQ(prefs->getFloat("volume"), 0.25f);
    EXPECT_EQ(prefs->getString("name"), "Ana");
    // Keys are case-sensitive.
    EXPECT_FALSE(prefs->hasKey("Level"));
    EXPECT_EQ(prefs->getInt("Level", 7), 7);
    // Another type reads the fallback, never a conversion.
    EXPECT_EQ(prefs->getInt("volume", -1), -1);
    EXPECT_EQ(prefs->getFloat("level", -1.f), -1.f);
    EXPECT_EQ(prefs->getString("level", "none"), "none");
    EXPECT_EQ(prefs->getInt("missing"), 0);
    EXPECT_EQ(prefs->getFloat("missing"), 0.f);
    EXPECT_EQ(prefs->getString("missing"), "");

    // A key set as int then as string is a string.
    EXPECT_TRUE(prefs->setString("level", "three"));
    EXPECT_EQ(prefs->typeOf("level"), PrefType::String);
    EXPECT_EQ(prefs->getString("level"), "three");
    EXPECT_EQ(prefs->getInt("level", 9), 9);

    // The keys were set as level, volume, name, yet the list is expected in sorted order.
    EXPECT_EQ(prefs->keys(), (std::vector<std::string>{"level", "name", "volume"}));
    prefs->deleteKey("name");
    // Deleting a key that does not exist is allowed and has no effect on the others.
    prefs->deleteKey("never-set");
    EXPECT_FALSE(prefs->hasKey("name"));
    // A store without a file tracks unsaved changes too: edits and deletions make it dirty, and a
    // flush succeeds and clears the flag.
    EXPECT_TRUE(prefs->isDirty());
    EXPECT_TRUE(prefs->flush());
    EXPECT_FALSE(prefs->isDirty());
    prefs->deleteAll();
    EXPECT_TRUE(prefs->keys().empty());
    EXPECT_TRUE(prefs->isDirty());
    EXPECT_TRUE(prefs->flush());
}

TEST(PrefsMemory, TextAboveTheCapIsRefusedAndLogged) {
    auto prefs = Prefs::memoryOnly();
    ASSERT_TRUE(prefs->setString("save", "old"));
    // Clears the dirty flag, so the later isDirty() check can show that refused values do not
    // count as changes.
    ASSERT_TRUE(prefs->flush());

    LogCapture log;
    // One byte over the cap. The refusal has to leave an existing key at its old value and must
    // not create a new one; each attempt logs its own line, hence the count of 2.
    EXPECT_FALSE(prefs->setString("save", std::string(kPrefsMaxTextBytes + 1, 'x')));
    EXPECT_FALSE(prefs->setString("fresh", std::string(kPrefsMaxTextBytes + 1, 'x')));
    EXPECT_EQ(log.count("Refused preference value"), 2);
    EXPECT_EQ(prefs->getString("save"), "old");
    EXPECT_FALSE(prefs->hasKey("fresh"));
    EXPECT_FALSE(prefs->isDirty());

    // The cap is inclusive: text of exactly kPrefsMaxTextBytes is accepted.
    EXPECT_TRUE(prefs->setString("save", std::string(kPrefsMaxTextBytes, 'y')));
    EXPECT_EQ(prefs->getString("save").size(), kPrefsMaxTextBytes);
}

TEST(PrefsMemory, RewritingTheSameValueLeavesTheStoreClean) {
    auto prefs = Prefs::memoryOnly();
    prefs->setInt("i", 5);
    prefs->setFloat("f", 0.f);
    prefs->setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    prefs->setString("s", "x");
    // Starts the comparison from a clean store; without this flush the first round of sets would
    // keep it dirty whatever the second round did.
    ASSERT_TRUE(prefs->flush());

    prefs->setInt("i", 5);
    // NaN differs from itself under ==, so a store comparing floats that way would turn dirty on
    // each rewrite. Staying clean here needs a comparison of bits.
    prefs->setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    prefs->setString("s", "x");
    EXPECT_FALSE(prefs->isDirty());
    // -0 is another value for a bit-exact store.
    prefs->setFloat("f", -0.f);
    EXPECT_TRUE(prefs->isDirty());
    EXPECT_TRUE(sameBits(prefs->getFloat("f", 1.f), -0.f));
}

// ---- Through a file

class PrefsFile : public ::testing::Test {
  protected:
    // Path that Prefs::openInDir() is expected to use for the same folder, so tests may mix the
    // two ways of opening.
    fs::path file() const { return dir_.path() / kPrefsFileName; }
    // Belongs to the fixture, so it outlives the stores that test bodies hold as locals; they
    // close while the folder object still exists.
    TempDir dir_;
};

// Values and keys picked to break a careless save path: integer limits, floats that lose bits when
// printed as decimals, SQL and printf metacharacters, invalid UTF-8, and keys differing in case
// alone. Strings with an embedded NUL pass an explicit length, since the literal would otherwise
// end at the NUL: "before\0after" is 6 + 1 + 5 = 12 bytes. Keys must stay distinct, because the
// round-trip test compares the key count with the number of entries.
std::vector<Entry> trickyEntries() {
    using L = std::numeric_limits<float>;
    return {
        {"plain", std::int32_t{1}},
        {"Plain", std::int32_t{2}},
        {"int.min", std::numeric_limits<std::int32_t>::min()},
        {"int.max", std::numeric_limits<std::int32_t>::max()},
        {"int.minus1", std::int32_t{-1}},
        {"float.tenth", 0.1f},
        {"float.negzero", -0.f},
        {"float.denorm", L::denorm_min()},
        {"float.max", L::max()},
        {"float.lowest", L::lowest()},
        {"float.inf", L::infinity()},
        {"float.neginf", -L::infinity()},
        {"float.nanpayload", std::bit_cast<float>(std::uint32_t{0x7fc12345})},
        {"str.empty", std::string()},
        {"str.unicode", std::string("Zürich – 東京 – Ελλάδα – 🚗🚓")},
        {"str.quotes", std::string("it's \"quoted\" `and` [bracketed]")},
        {"str.sql", std::string("'); DROP TABLE prefs; --")},
        {"str.percent", std::string("100% %s %d %n")},
        {"str.nul", std::string("before\0after", 12)},
        {"str.bytes", std::string("\xff\xfe not utf-8 \xc0")},
        {"str.max", std::string(kPrefsMaxTextBytes, 'm')},
        {"key'quote", std::int32_t{3}},
        {"key\"double", std::int32_t{4}},
        {"key%percent%s", std::int32_t{5}},
        {"Robert'); DROP TABLE prefs;--", std::string("little bobby")},
        {"SELECT * FROM prefs WHERE 1=1", 2.5f},
        {"ключ 鍵 🔑", std::string("unicode key")},
        {"", std::string("empty key")},
        {"tab\tnew\nline", std::int32_t{6}},
        {std::string("nul\0key", 7), std::int32_t{7}},
    };
}

TEST_F(PrefsFile, TrickyKeysAndValuesRoundTripExactly) {
    const std::vector<Entry> entries = trickyEntries();
    {
        auto prefs = Prefs::openFile(file());
        EXPECT_FALSE(prefs->isFailing());
        for (const Entry& e : entries) store(*prefs, e);
        ASSERT_TRUE(prefs->flush());
    }
    auto reopened = Prefs::openFile(file());
    // Catches keys that were merged or added on the way, such as "plain" and "Plain" folded into
    // one, which the per-entry checks might not explain by themselves.
    EXPECT_EQ(reopened->keys().size(), entries.size());
    for (const Entry& e : entries) expectStored(*reopened, e);
}

TEST_F(PrefsFile, FileIsVersionedInWalMode) {
    {
        auto prefs = Prefs::openInDir(dir_.path());
        prefs->setInt("a", 1);
        ASSERT_TRUE(prefs->flush());
        EXPECT_TRUE(fs::exists(file()));
    }
    // Reads the file through SQLite itself, so the on-disk format is checked independently of the
    // store's own loading code. WAL mode is recorded in the database file, which is why a fresh
    // connection can still see it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of the first row, or an empty string if the statement fails or
    // yields no row, which then fails the comparison. The text is copied before sqlite3_finalize
    // because SQLite's pointer dies with the statement.
    auto text = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("PRAGMA user_version"), "1");
    // Pins the row layout: the type is stored as a word and the value beside it, so integer 1
    // under "a" reads back as "int:1".
    EXPECT_EQ(text("SELECT type || ':' || value FROM prefs WHERE key = 'a'"), "int:1");
    sqlite3_close(db);
}

TEST_F(PrefsFile, DeleteAndDeleteAllPersist) {
    {
        auto prefs = Prefs::openFile(file());
        prefs->setInt("a", 1);
        prefs->setInt("b", 2);
        prefs->setString("c", "three");
        ASSERT_TRUE(prefs->flush());
        prefs->deleteKey("b");
        // Set and deleted within one frame: nothing of it reaches the file.
        prefs->setInt("d", 4);
        prefs->deleteKey("d");
        ASSERT_TRUE(prefs->flush());
    }
    {
        auto prefs = Prefs::openFile(file());
        EXPECT_EQ(prefs->keys(), (std::vector<std::string>{"a", "c"}));
        // Order within one flush matters: the wipe covers "a" and "c", but "after", set later, has
        // to survive it.
        prefs->deleteAll();
        prefs->setFloat("after", 1.5f);
        ASSERT_TRUE(prefs->flush());
    }
    {
        auto prefs = Prefs::openFile(file());
        EXPECT_EQ(prefs->keys(), (std::vector<std::string>{"after"}));
        EXPECT_EQ(prefs->getFloat("after"), 1.5f);
        prefs->deleteAll();
        ASSERT_TRUE(prefs->flush());
    }
    EXPECT_TRUE(Prefs::openFile(file())->keys().empty());
}

TEST_F(PrefsFile, TypeChangesPersist) {
    {
        auto prefs = Prefs::openFile(file());
        prefs->setInt("k", 10);
        ASSERT_TRUE(prefs->flush());
        // Written in a separate flush from the integer, so the row already on disk has to change
        // both its type and its value.
        prefs->setString("k", "ten");
        ASSERT_TRUE(prefs->flush());
    }
    auto prefs = Prefs::openFile(file());
    EXPECT_EQ(prefs->typeOf("k"), PrefType::String);
    EXPECT_EQ(prefs->getString("k"), "ten");
    EXPECT_EQ(prefs->getInt("k", -3), -3);
}

TEST_F(PrefsFile, ClosingTheStoreWritesWhatIsStillDirty) {
    {
        auto prefs = Prefs::openFile(file());
        // No flush follows; the value can reach the file only through the store's destruction at
        // the end of the scope.
        prefs->setInt("unflushed", 42);
    }
    EXPECT_EQ(Prefs::openFile(file())->getInt("unflushed"), 42);
}

// The game's contract: a kill loses at most the frame in progress, i.e. what was set after the last flush.
TEST_F(PrefsFile, FlushedFramesSurviveAKill) {
    // Carries one byte from child to parent once both frames are flushed, so the kill cannot
    // arrive too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner or unwind this scope: destroying the store
    // would write the unfinished frame and spoil the experiment. It therefore ends by _exit or by
    // the signal.
    if (child == 0) {
        close(ready[0]);
        auto prefs = Prefs::openFile(file());
        bool ok = true;
        for (int i = 0; i < 190; ++i) prefs->setInt("k" + std::to_string(i), i);
        ok = prefs->flush() && ok;
        prefs->setInt("k0", 1000);
        prefs->setString("frame2", "kept");
        ok = prefs->flush() && ok;
        // The frame in progress when the kill comes.
        prefs->setInt("k1", 2000);
        prefs->setString("frame3", "lost");
        prefs->deleteKey("k2");
        char byte = ok ? '1' : '0';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        for (;;) pause();
    }
    // The parent has to drop its copy of the write end. Otherwise read() would wait forever if the
    // child died early, instead of returning 0 for end of file.
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    do {
        got = read(ready[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);
    // Killing and reaping come before the checks on the handshake, so a failed assertion does not
    // leave the child paused in the background.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child ended before its frames were written";
    ASSERT_EQ(byte, '1') << "a flush failed in the child";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    auto prefs = Prefs::openFile(file());
    // 190 numbered keys plus "frame2". The flushed overwrite of k0 holds at 1000, while k1 and k2
    // keep their first-frame values 1 and 2 because their later changes were not flushed.
    EXPECT_EQ(prefs->keys().size(), 191u);
    EXPECT_EQ(prefs->getInt("k0"), 1000);
    EXPECT_EQ(prefs->getString("frame2"), "kept");
    EXPECT_EQ(prefs->getInt("k189"), 189);
    EXPECT_EQ(prefs->getInt("k1"), 1);
    EXPECT_EQ(prefs->getInt("k2", -1), 2);
    EXPECT_FALSE(prefs->hasKey("frame3"));
}

// ---- Corrupt files

struct CorruptCase {
    // Also becomes the suffix of the generated test name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    // Creates the damaged file at the given path; runs before any store opens it.
    std::function<void(const fs::path&)> make;
};

// GoogleTest finds this by argument type and prints the case name in place of a raw dump of the
// struct's bytes.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

class PrefsCorrupt : public PrefsFile, public ::testing::WithParamInterface<CorruptCase> {};

// Runs once per case below. Whatever the damage, opening has to succeed with an empty, writable
// store, and the bad file has to be kept byte for byte under a new name.
TEST_P(PrefsCorrupt, IsMovedAsideAndTheStoreStartsEmpty) {
    GetParam().make(file());
    // Taken before the store opens, since opening moves the file away from this path.
    const std::string original = readBytes(file());
    {
        LogCapture log;
        auto prefs = Prefs::openFile(file());
        EXPECT_TRUE(log.contains(LogLevel::Warning, "moved aside")) << GetParam().name;
        EXPECT_FALSE(prefs->isFailing());
        EXPECT_TRUE(prefs->keys().empty());
        EXPECT_TRUE(prefs->setInt("fresh", 1));
        EXPECT_TRUE(prefs->flush());
    }
    EXPECT_EQ(readBytes(dir_.path() / "prefs.sqlite.corrupt-1"), original);
    EXPECT_EQ(Prefs::openFile(file())->getInt("fresh"), 1);
}

// The cases fall into two groups: files SQLite cannot read as a database, and valid databases
// whose tables or version do not fit the store. Both are expected to be handled alike.
INSTANTIATE_TEST_SUITE_P(
    PrefsFiles, PrefsCorrupt,
    ::testing::Values(
        CorruptCase{"garbage",
                    [](const fs::path& p) {
                        std::string bytes;
                        // A fixed formula gives the same bytes on each run: 7, then 138, then 269
                        // % 251 = 18, and so on.
                        for (int i = 0; i < 8192; ++i)
                            bytes.push_back(static_cast<char>((i * 131 + 7) % 251));
                        writeBytes(p, bytes);
                    }},
        CorruptCase{"short_garbage", [](const fs::path& p) { writeBytes(p, "not a database"); }},
        CorruptCase{"damaged_header",
                    [](const fs::path& p) {
                        writeDatabase(
                            p,
                            "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                            "value) WITHOUT ROWID; PRAGMA user_version = 1;"
                            "INSERT INTO prefs VALUES ('a', 'int', 1);");
                        std::string bytes = readBytes(p);
                        // The first 16 bytes of a SQLite file hold its format signature.
                        // Overwriting just those leaves the pages behind them intact, yet the file
                        // is no longer recognised as a database.
                        for (std::size_t i = 0; i < 16; ++i) bytes[i] = 'X';
                        writeBytes(p, bytes);
                    }},
        CorruptCase{
            "foreign_database",
            [](const fs::path& p) { writeDatabase(p, "CREATE TABLE scores (name TEXT, points INTEGER);"); }},
        CorruptCase{"newer_schema",
                    [](const fs::path& p) {
                        // The table has the expected shape; the version alone is wrong, 2 where
                        // the store writes 1.
                        writeDatabase(
                            p,
                            "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                            "value) WITHOUT ROWID; PRAGMA user_version = 2;");
                    }},
        CorruptCase{"wrong_columns",
                    [](const fs::path& p) {
                        // The reverse of the previous case: the version matches but the columns do
                        // not, so checking the version by itself would not be enough.
                        writeDatabase(p, "CREATE TABLE prefs (k TEXT, v TEXT); PRAGMA user_version = 1;");
                    }}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, EachCorruptFileGetsItsOwnName) {
    LogCapture log;
    writeBytes(file(), "first garbage");
    // The returned store is a temporary that closes at the end of the statement, leaving the path
    // free to be overwritten with the next garbage.
    Prefs::openFile(file());
    writeBytes(file(), "second garbage");
    Prefs::openFile(file());
    EXPECT_EQ(log.count("moved aside"), 2);
    // The second rescue takes the next free number rather than replacing the first file.
    EXPECT_EQ(readBytes(dir_.path() / "prefs.sqlite.corrupt-1"), "first garbage");
    EXPECT_EQ(readBytes(dir_.path() / "prefs.sqlite.corrupt-2"), "second garbage");
}

TEST_F(PrefsFile, UnreadableRowsAreSkippedAndTheRestLoads) {
    // Four of the five rows are bad, each in its own way: text under an int type, 4294967296
    // (2^32, beyond 32 bits), an unknown type name, and a NULL string. Bad rows in a well-formed
    // table cost those rows alone, so no file is moved aside.
    writeDatabase(
        file(),
        "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID;"
        "PRAGMA user_version = 1;"
        "INSERT INTO prefs VALUES ('good', 'int', 5), ('text_as_int', 'int', 'five'),"
        "('too_big', 'int', 4294967296), ('odd_type', 'colour', 1), ('null', 'string', NULL);");
    LogCapture log;
    auto prefs = Prefs::openFile(file());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Skipped 4 unreadable rows"));
    EXPECT_EQ(prefs->keys(), (std::vector<std::string>{"good"}));
    EXPECT_EQ(prefs->getInt("good"), 5);
    EXPECT_FALSE(fs::exists(dir_.path() / "prefs.sqlite.corrupt-1"));
}

// ---- Write failures

bool runningAsRoot() {
    // Uses the effective user, the identity that file permission checks go by.
    return geteuid() == 0;
}

TEST_F(PrefsFile, UnopenablePathKeepsValuesInMemoryAndRetries) {
    // A parent that is a regular file defeats even root.
    const fs::path blocker = dir_.path() / "blocker";
    writeBytes(blocker, "x");
    const fs::path path = blocker / kPrefsFileName;

    LogCapture log;
    auto prefs = Prefs::openFile(path);
    EXPECT_TRUE(prefs->isFailing());
    // While the store is failing, false means "not saved", not "not set": the reads just below
    // already see the new values. Text above the cap also returns false, but there the old value
    // stays.
    EXPECT_FALSE(prefs->setInt("coins", 250));
    EXPECT_FALSE(prefs->setString("car", "taxi"));
    EXPECT_EQ(prefs->getInt("coins"), 250);
    EXPECT_EQ(prefs->getString("car"), "taxi");
    EXPECT_FALSE(prefs->flush());
    EXPECT_FALSE(prefs->flush());
    EXPECT_TRUE(log.contains(LogLevel::Error, kStoreError));
    EXPECT_EQ(log.count(kStoreError), 1) << "one line per run of failures, not one per frame";
    EXPECT_TRUE(prefs->isDirty());

    // The folder appears: the next flush opens the file and writes everything that waited.
    fs::remove(blocker);
    fs::create_directory(blocker);
    EXPECT_TRUE(prefs->flush());
    EXPECT_FALSE(prefs->isFailing());
    EXPECT_FALSE(prefs->isDirty());
    EXPECT_TRUE(prefs->setInt("coins", 300));
    // Closes the store without a flush, so the 300 set just before is written by the destructor.
    prefs.reset();
    auto reopened = Prefs::openFile(path);
    EXPECT_EQ(reopened->getInt("coins"), 300);
    EXPECT_EQ(reopened->getString("car"), "taxi");
}

TEST_F(PrefsFile, ReadOnlyFolderKeepsValuesInMemory) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not stop root; the unopenable path test covers this";
    // Read and search permission without write: the folder can be entered, but no file can be
    // created in it.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0500), 0);
    LogCapture log;
    auto prefs = Prefs::openFile(file());
    EXPECT_FALSE(prefs->setInt("coins", 250));
    EXPECT_EQ(prefs->getInt("coins"), 250);
    EXPECT_FALSE(prefs->flush());
    EXPECT_TRUE(log.contains(LogLevel::Error, kStoreError));
    EXPECT_TRUE(prefs->isDirty());
}

TEST_F(PrefsFile, ReadOnlyFileLendsItsValuesButRefusesWrites) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not stop root; the disk-full test covers this";
    {
        auto prefs = Prefs::openFile(file());
        prefs->setInt("coins", 100);
        ASSERT_TRUE(prefs->flush());
    }
    // Done after the first store has closed, so the permission applies when the file is opened
    // again.
    ASSERT_EQ(chmod(file().c_str(), 0400), 0);
    LogCapture log;
    auto prefs = Prefs::openFile(file());
    EXPECT_EQ(prefs->getInt("coins"), 100);
    EXPECT_FALSE(prefs->setInt("coins", 150));
    // The new value replaces the loaded 100 in memory although the file cannot take it.
    EXPECT_EQ(prefs->getInt("coins"), 150);
    EXPECT_FALSE(prefs->flush());
    EXPECT_TRUE(log.contains(LogLevel::Error, kStoreError));
}

// Lowers the file size limit so writes fail as on a full disk, for any user; restores it on scope exit.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead, which is what the store has to cope with.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Lowers the soft limit alone; the hard limit stays, so an unprivileged process may raise
        // the soft one again in restore().
        lowered.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { restore(); }
    // May be called early and then again by the destructor; active_ makes the second call do
    // nothing. The limit goes back before the signal handler, so no write can meet the low limit
    // with the fatal default in force.
    void restore() {
        if (!active_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
        active_ = false;
    }
    bool active() const { return active_; }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool active_ = false;
};

TEST_F(PrefsFile, FailedFlushIsAllOrNothingAndRetries) {
    auto prefs = Prefs::openFile(file());
    prefs->setInt("before", 1);
    ASSERT_TRUE(prefs->flush());

    LogCapture log;
    {
        // 65536 bytes per file. The z_big string is 524288 bytes, eight times that, so the flush
        // cannot fit.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        // These setters still return true because no write has failed yet; after the failed flush,
        // setInt("before", 2) returns false.
        for (int i = 0; i < 190; ++i) EXPECT_TRUE(prefs->setInt("a" + std::to_string(i), i));
        EXPECT_TRUE(prefs->setString("z_big", std::string(512 * 1024, 'b')));
        EXPECT_FALSE(prefs->flush());
        EXPECT_TRUE(log.contains(LogLevel::Error, kStoreError));
        EXPECT_TRUE(prefs->isFailing());
        EXPECT_FALSE(prefs->setInt("before", 2));
        EXPECT_EQ(prefs->getInt("before"), 2);
        EXPECT_EQ(prefs->getInt("a7"), 7);
        EXPECT_TRUE(prefs->isDirty());
        EXPECT_FALSE(prefs->flush());
    }
    // Nothing of the failed frame reached the file.
    {
        // A second store on the same file, opened once the limit is lifted, sees what is on disk
        // while the first still holds its unsaved values in memory.
        auto other = Prefs::openFile(file());
        EXPECT_EQ(other->keys(), (std::vector<std::string>{"before"}));
        EXPECT_EQ(other->getInt("before"), 1);
    }
    EXPECT_EQ(log.count(kStoreError), 1);

    // The same store retries by itself with no values set again; everything from the failed frame
    // was kept as pending.
    EXPECT_TRUE(prefs->flush());
    EXPECT_FALSE(prefs->isFailing());
    EXPECT_TRUE(log.contains("written again"));
    EXPECT_TRUE(prefs->setInt("after", 3));
    prefs.reset();
    auto reopened = Prefs::openFile(file());
    // "before", 190 numbered keys, "z_big" and "after": 1 + 190 + 1 + 1 = 193.
    EXPECT_EQ(reopened->keys().size(), 193u);
    EXPECT_EQ(reopened->getInt("before"), 2);
    EXPECT_EQ(reopened->getInt("a189"), 189);
    EXPECT_EQ(reopened->getString("z_big").size(), 512u * 1024u);
    EXPECT_EQ(reopened->getInt("after"), 3);
}

// ---- Data folder

class ScopedEnv {
  public:
    // Sets the variable for the lifetime of the object, or removes it when no value is given; an
    // empty string is a set variable, not a missing one. The old value is copied because setenv
    // may invalidate the pointer from getenv. Only the name's pointer is kept, so it has to
    // outlive the object, as string literals do.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(PrefsDataDir, FollowsXdgDataHomeThenHome) {
    TempDir tmp;
    const fs::path home = tmp.path() / "home";
    const fs::path xdg = tmp.path() / "xdg";
    // No value means the variable is unset, which is a separate case from an empty one though both
    // lead to the folder under HOME.
    struct Case {
        const char* name;
        std::optional<std::string> xdgValue;
        fs::path expected;
    };
    const Case cases[] = {
        {"absolute XDG_DATA_HOME", xdg.string(), xdg / "citygame"},
        {"relative XDG_DATA_HOME is ignored", std::string("relative/data"), home / ".local/share/citygame"},
        {"empty XDG_DATA_HOME", std::string(), home / ".local/share/citygame"},
        {"no XDG_DATA_HOME", std::nullopt, home / ".local/share/citygame"},
    };
    ScopedEnv homeEnv("HOME", home.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdgValue);
        std::optional<fs::path> dir = defaultDataDir("citygame");
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(*dir, c.expected);
        EXPECT_TRUE(fs::is_directory(*dir));
        struct stat st {};
        ASSERT_EQ(stat(dir->c_str(), &st), 0);
        // Masks out the file-type bits and requires access for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Removes both trees so that the next case has to create its folder afresh; an existing
        // one would hide a failure to create it or to set its mode.
        fs::remove_all(tmp.path() / "home");
        fs::remove_all(tmp.path() / "xdg");
    }
}

TEST(PrefsDataDir, CallerFolderWinsAndBadNamesAreRefused) {
    TempDir tmp;
    // Keeps the default lookup inside the temporary folder, away from the real user's data.
    ScopedEnv xdgEnv("XDG_DATA_HOME", (tmp.path() / "xdg").string());
    // Two missing levels, so the parent has to be created as well.
    const fs::path chosen = tmp.path() / "chosen" / "deep";
    EXPECT_EQ(resolveDataDir("citygame", chosen), chosen);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(resolveDataDir("citygame"), tmp.path() / "xdg" / "citygame");

    LogCapture log;
    // Names that are empty, refer to the folder itself or its parent, or contain a separator would
    // not name a single folder directly under the data root.
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(defaultDataDir(bad).has_value()) << bad;
    writeBytes(tmp.path() / "file", "x");
    EXPECT_FALSE(resolveDataDir("citygame", tmp.path() / "file").has_value());
    EXPECT_TRUE(log.contains(LogLevel::Error, "Could not create the data folder"));

    // The settings file goes into the folder under its fixed name.
    auto prefs = Prefs::openInDir(chosen);
    // Spells the name out instead of using kPrefsFileName, so changing the constant fails here;
    // existing files would no longer be found under a new name.
    EXPECT_EQ(prefs->path(), chosen / "prefs.sqlite");
}

}  // namespace
}  // namespace pf

// The persistent data folder: atomic writes, checked names, exists and remove, sub-folders.
#include "platform/net/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pf-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        fs::create_directory(base_ / "data");
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path root() const { return base_ / "data"; }
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
        return out;
    }

    fs::path base_;
};

TEST_F(DataFolderTest, WriteReplacesAtomicallyAndLeavesNoTemporaryFile) {
    DataFolder folder(root());
    const std::vector<uint8_t> bytes = {0, 1, 2, 0, 255};
    ASSERT_TRUE(folder.write("save.dat", bytes));
    EXPECT_EQ(folder.readBytes("save.dat"), bytes);
    ASSERT_TRUE(folder.write("save.dat", std::string_view("second")));
    EXPECT_EQ(folder.readText("save.dat"), "second");
    ASSERT_TRUE(folder.write("empty.txt", std::string_view()));
    EXPECT_EQ(folder.readText("empty.txt"), "");
    EXPECT_EQ(entries(root()), (std::set<std::string>{"save.dat", "empty.txt"}));
    EXPECT_EQ(fs::status(root() / "save.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataFolderTest, BadNamesAreRefusedWithALogLine) {
    const std::string bad[] = {
        "",
        ".",
        "..",
        "../escape",
        "a/b",
        "/etc/passwd",
        "a\\b",
        std::string("a\0b", 3),
        ".hidden",
        "a..b",
        "with space",
        "new\nline",
        "caf\xc3\xa9",
        std::string(129, 'x'),
    };
    DataFolder folder(root());
    for (const std::string& name : bad) {
        SCOPED_TRACE(testing::PrintToString(name));
        LogCapture log;
        EXPECT_TRUE(DataFolder::checkName(name).has_value());
        EXPECT_FALSE(folder.write(name, std::string_view("x")));
        EXPECT_FALSE(folder.readText(name));
        EXPECT_FALSE(folder.readBytes(name));
        EXPECT_FALSE(folder.exists(name));
        EXPECT_FALSE(folder.remove(name));
        EXPECT_FALSE(folder.hasFolder(name));
        EXPECT_FALSE(folder.folder(name));
        EXPECT_EQ(log.count("refused"), 7);  // one per call above but checkName
    }
    EXPECT_TRUE(entries(root()).empty());
    EXPECT_EQ(entries(base_), (std::set<std::string>{"data"}));
}

TEST_F(DataFolderTest, PlainNamesAreAccepted) {
    DataFolder folder(root());
    for (const std::string& name : {std::string("a"), std::string("com.example.game.dat"),
                                    std::string("A-Z_0.9"), std::string(128, 'n')}) {
        EXPECT_FALSE(DataFolder::checkName(name)) << name;
        EXPECT_TRUE(folder.write(name, std::string_view("ok"))) << name;
        EXPECT_EQ(folder.readText(name), "ok") << name;
    }
}

TEST_F(DataFolderTest, ExistsAndRemove) {
    DataFolder folder(root());
    LogCapture log;
    EXPECT_FALSE(folder.exists("cache.json"));
    EXPECT_FALSE(folder.readText("cache.json"));
    ASSERT_TRUE(folder.write("cache.json", std::string_view("{}")));
    EXPECT_TRUE(folder.exists("cache.json"));
    EXPECT_TRUE(folder.remove("cache.json"));
    EXPECT_FALSE(folder.exists("cache.json"));
    EXPECT_FALSE(folder.remove("cache.json"));
    // A missing file is an answer, not a fault.
    EXPECT_TRUE(log.lines().empty());
    // A folder is not a file.
    ASSERT_TRUE(folder.folder("MoreGames"));
    EXPECT_FALSE(folder.exists("MoreGames"));
}

TEST_F(DataFolderTest, SubFoldersHoldFilesNamedByBundleId) {
    DataFolder folder(root());
    EXPECT_FALSE(folder.hasFolder("MoreGames"));
    std::optional<DataFolder> games = folder.folder("MoreGames");
    ASSERT_TRUE(games);
    EXPECT_TRUE(folder.hasFolder("MoreGames"));
    EXPECT_EQ(games->root(), root() / "MoreGames");
    ASSERT_TRUE(games->write("com.example.racer.dat", std::string_view("icon")));
    EXPECT_TRUE(fs::is_regular_file(root() / "MoreGames" / "com.example.racer.dat"));
    EXPECT_FALSE(folder.exists("com.example.racer.dat"));
    // Opening it again finds the same content.
    EXPECT_EQ(folder.folder("MoreGames")->readText("com.example.racer.dat"), "icon");
}

TEST_F(DataFolderTest, AMissingRootFailsWithALogLine) {
    DataFolder folder(base_ / "gone");
    LogCapture log;
    EXPECT_FALSE(folder.write("a.dat", std::string_view("x")));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "could not write"));
    EXPECT_FALSE(fs::exists(base_ / "gone"));
}

TEST_F(DataFolderTest, OpenResolvesTheOverrideAndTheWorldKeepsItsFolder) {
    std::optional<DataFolder> opened = DataFolder::open("citygame", base_ / "override");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->root(), base_ / "override");
    EXPECT_TRUE(fs::is_directory(base_ / "override"));

    World world;
    EXPECT_EQ(DataFolder::of(world), nullptr);
    DataFolder& installed = DataFolder::install(world, root());
    EXPECT_EQ(DataFolder::of(world), &installed);
    EXPECT_EQ(DataFolder::of(world)->root(), root());
}

}  // namespace
}  // namespace pf

// The system browser: which addresses are accepted, the recording mode, and the real mode starting a
// test opener with the address as one argument (no shell) and reaping it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/services/system_browser.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// The tests go from the address check alone, through a browser that only records, to one that
// starts a real program. The check returns an empty text for an accepted address and a reason for
// a refused one, and open turns down what the check refuses. The last test writes a small shell
// script as the opener, waits for the file it leaves behind and compares the arguments it received
// with the address that was passed in.
TEST(BrowserTest, AcceptsOnlyWellFormedHttpAndHttpsAddresses) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#top", true},
        {"HTTPS://Example.com/", true},
        {"https://example.com:8443/x", true},
        {"https://[::1]:8080/", true},
        {"https://example.com/a?b=$(id)&c='x'", true},  // harmless without a shell
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {"mailto:a@b.c", false},
        {"https:example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://user@example.com", false},
        {"https://example.com:0/", false},
        {"https://example.com:99999/", false},
        {"https://example.com:80x/", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--new-line", false},
        {"https://example.com/\t", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\xc3\xa9", false},
        {"https://example.com\\@evil.com", false},
        {" https://example.com", false},
        {"-https://example.com", false},
        {"1http://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(checkBrowserAddress(c.url).empty(), c.ok) << checkBrowserAddress(c.url);
    }
    // The prefix has 20 characters, so this address is 9020 long. It is well formed and is refused
    // for its length alone.
    EXPECT_FALSE(checkBrowserAddress("https://example.com/" + std::string(9000, 'a')).empty());
}

TEST(BrowserTest, RecordingModeRecordsAndRefusesWithALogLine) {
    World w;
    SystemBrowser& b = SystemBrowser::install(w);
    EXPECT_EQ(&SystemBrowser::install(w, {BrowserMode::System}), &b);  // the first options stay
    EXPECT_EQ(b.mode(), BrowserMode::Recording);
    LogCapture log;
    EXPECT_TRUE(b.open("https://example.com/game"));
    EXPECT_FALSE(b.open("file:///etc/passwd"));
    EXPECT_FALSE(b.open("https://example.com/\nforged line"));
    EXPECT_EQ(b.opened(), std::vector<std::string>{"https://example.com/game"});
    // Both refused addresses are kept in a list of their own and stay out of opened.
    ASSERT_EQ(b.refused().size(), 2u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Browser refused address \"file:///etc/passwd\""));
    // The control character is escaped, so the address cannot forge a line of its own.
    EXPECT_TRUE(log.contains("example.com/\\x0aforged line"));
    // Recording starts no process, so there is nothing to wait for.
    EXPECT_EQ(b.reapChildren(), 0u);
}

// The process id in the name keeps test runs at the same time apart. Leftovers under the same name
// are removed before use, and the destructor clears up even when an assertion ends the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("pf_browser_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(BrowserTest, SystemModeStartsTheOpenerWithTheAddressAsOneArgument) {
    TempDir dir;
    fs::path out = dir.path / "args.txt";
    fs::path opener = dir.path / "opener";
    {
        // The block closes the stream before the script is started. Otherwise part of it could
        // still sit in the buffer, and Linux refuses to execute a file that is open for writing.
        std::ofstream s(opener);
        // Writes its argument count and arguments, one a line, then the file's name marks it done.
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    // The script is started directly as a program, so it needs execute permission.
    fs::permissions(opener, fs::perms::owner_all);
    // A shell would act on the substitutions, quotes and pipe in this address. ${IFS} stands in
    // for a space, which the address check refuses.
    const std::string url = "https://example.com/a?b=$(touch${IFS}pwned)&c=`id`;d='e'|f";
    {
        SystemBrowser b({BrowserMode::System, opener.string()});
        ASSERT_TRUE(b.open(url));
        // Waits at most 500 times 10 ms, about five seconds. The script renames its output into
        // place at the end, so once the file exists it is complete.
        for (int i = 0; i < 500 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(out));
        // The script may still be exiting after the rename, so this polls until no child is left.
        for (int i = 0; i < 500 && b.reapChildren() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(b.reapChildren(), 0u);
        EXPECT_EQ(b.opened(), std::vector<std::string>{url});
    }
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    // The leading 1 is the argument count: the whole address arrived as one argument, unchanged.
    EXPECT_EQ(ss.str(), "1\n" + url + "\n");
    // Looks in the temporary folder and in the current one for the file a shell would have created
    // from the address.
    EXPECT_FALSE(fs::exists(dir.path / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    // An opener that does not exist is reported by open itself, and the address is not listed as
    // opened.
    SystemBrowser missing({BrowserMode::System, (dir.path / "no-such-opener").string()});
    LogCapture log;
    EXPECT_FALSE(missing.open("https://example.com"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Could not start"));
    EXPECT_TRUE(missing.opened().empty());
}

}  // namespace
}  // namespace pf

/*
 * Hands web addresses to an opener program run as a child process, or just records them in
 * recording mode. open runs checkBrowserAddress first; a refused address goes to refused_, an
 * accepted one to opened_, and one whose opener fails to start to neither. children_ holds the
 * process ids still to be collected, which reapChildren does without blocking on each later
 * accepted open. Whatever is left at destruction passes to a detached thread.
 */
#include "platform/services/system_browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/log.h"

extern char** environ;

namespace pf {
namespace {

constexpr size_t kMaxAddressBytes = 8192;

// Addresses come from remote lists; a log line must not let them forge lines of their own.
std::string printable(std::string_view s) {
    std::string out;
    for (char ch : s.substr(0, 200)) {
        // A plain char may be signed, and a byte such as 0xe9 would then be negative and index
        // before the start of the hex table. As unsigned, a newline comes out as \x0a.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    if (s.size() > 200) out += "...";
    return out;
}

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Returns the reason for refusal, or an empty string when the address may be opened. The tests run
// in order, so the first failure is the one reported.
std::string checkBrowserAddress(std::string_view url) {
    if (url.empty()) return "empty address";
    if (url.size() > kMaxAddressBytes) return "address too long";
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return "control character, space or non-ASCII byte in address";
        // Browsers commonly read a backslash as a slash, so they could see a different host from
        // the one found here.
        if (ch == '\\') return "backslash in address";
    }
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "no scheme";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        // The first character must be a letter; digits and + - . are accepted after it. Letters
        // are lowered as they are copied, so HTTPS matches https.
        bool ok = isAlpha(c) || (i > 0 && (isDigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "malformed scheme";
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (scheme != "http" && scheme != "https") return "scheme not allowed: " + scheme;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return "no host";
    rest.remove_prefix(2);
    // The authority ends at the first slash, question mark or hash, or at the end of the text. An
    // @ further along, in a path or query, is therefore accepted.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User info in front of the host is how misleading links hide where they go.
    if (authority.find('@') != std::string_view::npos) return "user info in address";
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons of its own, so the port is looked for after the
    // closing bracket. Both branches leave the host in host and the port with its leading colon,
    // or nothing, in authority.
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1) return "malformed host";
        std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return "malformed host";
        host = host.substr(0, close + 1);
        authority = after;
    } else {
        size_t pc = host.find(':');
        authority = pc == std::string_view::npos ? std::string_view{} : host.substr(pc);
        host = host.substr(0, pc);
    }
    if (host.empty()) return "no host";
    if (!authority.empty()) {
        std::string_view port = authority.substr(1);
        // A colon with no digits after it is refused. Five digits at most keep value below 100000,
        // so the sum can't overflow before the range test.
        if (port.empty() || port.size() > 5) return "malformed port";
        long value = 0;
        for (char c : port) {
            if (!isDigit(c)) return "malformed port";
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return "malformed port";
    }
    return {};
}

SystemBrowser& SystemBrowser::install(World& w, BrowserOptions options) {
    // An existing service wins, and the options passed here are then ignored.
    if (auto* b = of(w)) return *b;
    return *w.addService(std::make_unique<SystemBrowser>(std::move(options)));
}

SystemBrowser::SystemBrowser(BrowserOptions options) : options_(std::move(options)) {}

SystemBrowser::~SystemBrowser() {
    if (reapChildren() == 0) return;
    // Openers still running when the world goes: wait for them off the main thread so none is left a zombie
    // while the process lives on (tests create and drop many worlds).
    std::thread([pids = children_] {
        // The thread works on its own copy of the ids because the object is gone by then. A wait
        // interrupted by a signal is repeated; other errors move on to the next id.
        for (pid_t p : pids) {
            int status = 0;
            while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }).detach();
}

bool SystemBrowser::open(std::string_view url) {
    std::string why = checkBrowserAddress(url);
    if (!why.empty()) {
        refused_.emplace_back(url);
        logWarning("Browser refused address \"" + printable(url) + "\": " + why);
        return false;
    }
    reapChildren();
    if (options_.mode == BrowserMode::Recording) {
        opened_.emplace_back(url);
        logInfo("Browser (recording) would open " + std::string(url));
        return true;
    }
    std::string program = options_.program, address(url);
    // argv needs writable strings, hence the local copies. The address is a single argument with
    // no shell in between, so characters such as & and ; reach the opener unchanged.
    char* argv[] = {program.data(), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener must not read the game's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // The program is looked up on PATH. The error comes back as the return value, not through
    // errno, so rc is what gets logged. Success means the opener started, not that a page
    // appeared.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        logError("Could not start " + program + " to open " + address + ": " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    opened_.push_back(std::move(address));
    return true;
}

size_t SystemBrowser::reapChildren() {
    // waitpid gives 0 for a child still running, which stays in the list. ECHILD means there is no
    // such child left to collect, so keeping the id would leave it here for good.
    std::erase_if(children_, [](pid_t p) {
        int status = 0;
        pid_t r = waitpid(p, &status, WNOHANG);
        return r == p || (r < 0 && errno == ECHILD);
    });
    return children_.size();
}

}  // namespace pf

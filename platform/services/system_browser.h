// Opens web addresses in the user's browser. Only http and https addresses are accepted; the real mode starts
// the desktop's opener program with an argument list (never a shell) and does not wait for it. The recording
// mode, the default, starts nothing: tests and headless runs use it, so CI never opens a browser.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/world.h"

namespace pf {

enum class BrowserMode {
    Recording,  // remembers accepted addresses, starts nothing
    System,     // starts `program <url>`
};

struct BrowserOptions {
    BrowserMode mode = BrowserMode::Recording;
    std::string program = "xdg-open";  // looked up on PATH
};

class SystemBrowser : public Service {
  public:
    // Adds the service on first use; later calls return it unchanged (the options of the first call stay).
    static SystemBrowser& install(World& w, BrowserOptions options = {});
    static SystemBrowser* of(World& w) { return w.service<SystemBrowser>(); }

    explicit SystemBrowser(BrowserOptions options = {});
    ~SystemBrowser() override;

    // True when the address was accepted (and, in the system mode, the opener started). A refused address
    // is logged and nothing starts.
    bool open(std::string_view url);

    // Accepted addresses in order (both modes).
    const std::vector<std::string>& opened() const { return opened_; }
    // Refused addresses in order, as given.
    const std::vector<std::string>& refused() const { return refused_; }
    BrowserMode mode() const { return options_.mode; }

    // Collects openers that have exited, so none stays a zombie; the frame calls it. Returns how many are
    // still running.
    size_t reapChildren();

    void endFrame(World&) override { reapChildren(); }

  private:
    BrowserOptions options_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
    std::vector<pid_t> children_;
};

// Empty when `url` is an acceptable http or https address, else why not.
std::string checkBrowserAddress(std::string_view url);

}  // namespace pf

/*
 * Routes each line to the innermost living LogCapture or, without one, to stdout or stderr. The
 * captures form a chain through outer_ with g_capture at its head, and the level filter and once
 * keys are shared by the whole process.
 */
#include "platform/base/log.h"

#include <cstdio>
#include <string>
#include <unordered_set>

namespace pf {
namespace {
LogCapture* g_capture = nullptr;
LogLevel g_level = LogLevel::Info;
std::unordered_set<std::string>& onceKeys() {
    // Built on first use, so logging works even while other files' globals are still being
    // initialised.
    static std::unordered_set<std::string> keys;
    return keys;
}
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void log(LogLevel level, std::string_view text) {
    // Comes before the level test, so a capture also receives lines that would not be printed.
    if (g_capture) {
        g_capture->lines_.push_back({level, std::string(text)});
        return;
    }
    if (level < g_level) return;
    FILE* out = level >= LogLevel::Warning ? stderr : stdout;
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(out, "[%s] %.*s\n", logLevelName(level), static_cast<int>(text.size()), text.data());
}

void logOnce(LogLevel level, std::string_view key, std::string_view text) {
    // The key is remembered even when the level filter then drops the line.
    if (!onceKeys().insert(std::string(key)).second) return;
    log(level, text);
}

void setLogLevel(LogLevel level) {
    g_level = level;
}
LogLevel logLevel() {
    return g_level;
}
void resetLogOnce() {
    onceKeys().clear();
}

void logGuard(std::string_view what, std::source_location where) {
    std::string line =
        std::string(what) + " (" + where.file_name() + ":" + std::to_string(where.line()) + ")";
    log(LogLevel::Warning, line);
}

void logGuardOnce(std::string_view what, std::source_location where) {
    const std::string site = std::string(where.file_name()) + ":" + std::to_string(where.line());
    // The key is the call site alone, so a different text from the same line of code is dropped
    // too.
    logOnce(LogLevel::Warning, "guard:" + site, std::string(what) + " (" + site + ")");
}

// Captures must end in the reverse order of their creation, as nested locals do, because each
// destructor puts back the one it found.
LogCapture::LogCapture() : outer_(g_capture) {
    g_capture = this;
}
LogCapture::~LogCapture() {
    g_capture = outer_;
}

bool LogCapture::contains(std::string_view fragment) const {
    return count(fragment) > 0;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::count(std::string_view fragment) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace pf

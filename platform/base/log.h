// Debug log: free-text lines with a level. Sinks are swappable so tests can capture and assert.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

enum class LogLevel { Debug, Info, Warning, Error };

const char* logLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

using LogSink = std::function<void(const LogLine&)>;

// Writes to stderr (warnings and errors) and stdout (the rest) unless a capture is active.
void log(LogLevel level, std::string_view text);
inline void logDebug(std::string_view text) {
    log(LogLevel::Debug, text);
}
inline void logInfo(std::string_view text) {
    log(LogLevel::Info, text);
}
inline void logWarning(std::string_view text) {
    log(LogLevel::Warning, text);
}
inline void logError(std::string_view text) {
    log(LogLevel::Error, text);
}

// Guards that fire every frame use this: the first line per call site (and key) is kept, the rest dropped.
void logOnce(LogLevel level, std::string_view key, std::string_view text);

// Lines below this level are dropped (default Info; Debug lines are for developers).
void setLogLevel(LogLevel level);
LogLevel logLevel();

// Forget the "once" keys (a new world, a new test).
void resetLogOnce();

// A guard's line: the condition with file and line of the caller.
void logGuard(std::string_view what, std::source_location where = std::source_location::current());
// The same, kept once per call site: for guards that may fire every frame.
void logGuardOnce(std::string_view what, std::source_location where = std::source_location::current());

// Captures every line (all levels) while alive; nests. Not thread-safe: the game is single-threaded.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;
    bool contains(LogLevel level, std::string_view fragment) const;
    int count(std::string_view fragment) const;
    void clear() { lines_.clear(); }

  private:
    friend void log(LogLevel, std::string_view);
    std::vector<LogLine> lines_;
    LogCapture* outer_;
};

}  // namespace pf

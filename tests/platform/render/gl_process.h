// Child processes for the executable tests: the citygame binary of this build tree run with arguments and
// environment changes, its output in files; and a private X server (Xvfb) for window tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pf::gltest {

// The game next to this test binary in the build tree (tests/ and app/citygame/ share the build root).
inline std::string citygameExe() {
#ifdef CITYGAME_EXE
    return CITYGAME_EXE;
#else
    std::error_code ec;
    auto self = std::filesystem::canonical("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "app" / "citygame" / "citygame").string();
#endif
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        std::string candidate = d + "/" + name;
        if (!d.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct Child {
    pid_t pid = -1;
    int stdoutFd = -1;  // read end, when piped
};

// Starts `exe args...` with stdout to a pipe (pipeStdout) or to `outFile`, stderr to `errFile`.
inline Child spawn(const std::string& exe, const std::vector<std::string>& args, const EnvChanges& env,
                   const std::string& outFile, const std::string& errFile, bool pipeStdout = false) {
    int fds[2] = {-1, -1};
    if (pipeStdout && pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        int out = pipeStdout ? fds[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (pipeStdout) close(fds[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pipeStdout) close(fds[1]);
    return {pid, pipeStdout ? fds[0] : -1};
}

// The exit status, or -1 when the child did not exit normally.
inline int waitFor(pid_t pid) {
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// One line from a pipe (without the newline); nullopt at its end.
inline std::optional<std::string> readLine(int fd) {
    std::string line;
    char c;
    while (true) {
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        line += c;
    }
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

// A directory under the system temp folder, removed at the end of the test.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gl_cli_XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Runs the game to its end, with a data folder in `dir`.
inline RunResult runCitygame(const ScratchDir& dir, std::vector<std::string> args,
                             const EnvChanges& env = {}) {
    args.insert(args.begin(), {"--data-dir", dir.file("data")});
    Child c = spawn(citygameExe(), args, env, dir.file("out.txt"), dir.file("err.txt"));
    RunResult r;
    if (c.pid < 0) return r;
    r.status = waitFor(c.pid);
    r.out = readFile(dir.file("out.txt"));
    r.err = readFile(dir.file("err.txt"));
    return r;
}

// A private X server on a free display, for as long as the object lives.
class XServer {
  public:
    // Empty display() with a reason when there is no Xvfb or it does not start.
    XServer() {
        const std::string xvfb = programOnPath("Xvfb");
        if (xvfb.empty()) {
            reason_ = "Xvfb is not installed (scripts/setup installs it)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            reason_ = "no pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                  "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients; the pipe closes if it fails.
        auto number = readLine(fds[0]);
        close(fds[0]);
        if (!number || number->empty()) {
            reason_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + *number;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }
    const std::string& reason() const { return reason_; }

  private:
    pid_t pid_ = -1;
    std::string display_, reason_;
};

}  // namespace pf::gltest

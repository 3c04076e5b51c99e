/*
 * Runs the simulator as a child process with its own temporary directory, learns the path it
 * serves from its standard output, and ends it with a signal. Start must succeed before there is a
 * path, and Stop collects the exit status. The directory outlives Stop so that Log still works,
 * until the next Start or the destructor removes it.
 */
#include "tk52/sim/SimProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace tk52::sim {

namespace {
using Clock = std::chrono::steady_clock;
}

SimProgram::SimProgram(std::string program) : program_(std::move(program)) {}

SimProgram::~SimProgram() {
    Stop(SIGTERM);
    RemoveDir();
}

// Returns an empty string on success, otherwise the reason for the failure.
std::string SimProgram::Start(const std::vector<std::string>& extra,
                              std::chrono::milliseconds wait) {
    if (Running()) return "already running";
    RemoveDir();
    char tmpl[] = "/tmp/tk52-sim-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return "cannot make a temporary directory";
    dir_ = tmpl;
    link_ = dir_ + "/line";
    logFile_ = dir_ + "/log";
    path_.clear();

    // A network server has no line to link to.
    const bool tcp = std::find(extra.begin(), extra.end(), "--tcp") != extra.end();
    if (tcp) link_.clear();
    std::vector<std::string> argv = {program_, "--log"};
    if (!tcp) argv.insert(argv.begin() + 1, {"--link", link_});
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> args;
    // These pointers refer to the strings in argv, which must not change from here until the
    // spawn.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    std::array<int, 2> out{};
    if (pipe(out.data()) != 0) return "cannot make a pipe";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const int spawned = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to drop its write end, or a child that dies early would never show as end of
    // file below.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        pid_ = -1;
        return "cannot start " + program_;
    }

    // The first line on standard output is the path it serves.
    std::string line;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end && line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        // The short poll lets the loop check the deadline even when nothing arrives.
        if (poll(&p, 1, 50) > 0) {
            char c = 0;
            if (read(out[0], &c, 1) != 1) break;
            line += c;
        }
    }
    close(out[0]);
    if (line.empty() || line.back() != '\n') {
        // Stop waits for the child to end, so the log read next is complete.
        Stop(SIGTERM);
        return "tk52-sim printed no path; its log:\n" + Log();
    }
    line.pop_back();
    path_ = line;
    return {};
}

// Returns the child's exit status, or -1 if none was running, a signal ended it, or it had to be
// killed after 10 seconds.
int SimProgram::Stop(int sig) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int st = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return -1;
}

std::string SimProgram::Log() const {
    std::ifstream in(logFile_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void SimProgram::RemoveDir() {
    if (dir_.empty()) return;
    std::error_code ec;
    // The error_code form does not throw on file errors, which matters because the destructor
    // calls this.
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
}

}  // namespace tk52::sim

// tk52-sim started as a program for a test: on a new pseudo-terminal with a
// link to it in a fresh directory, its log in a file there, stopped by a signal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tk52 {

class SimProcess {
  public:
    using Clock = std::chrono::steady_clock;

    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Finish(false); }

    // Starts `tk52-sim --link DIR/line --log` with `extra` options and waits
    // for the path line. Fails the test when it does not come.
    void Start(std::vector<std::string> extra = {}) {
        char tmpl[] = "/tmp/tk52-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        link_ = dir_ + "/line";
        logFile_ = dir_ + "/log";
        std::vector<std::string> argv = {TK52_SIM_PROGRAM, "--link", link_, "--log"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);

        std::array<int, 2> out{};
        ASSERT_EQ(pipe(out.data()), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        ASSERT_EQ(posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);

        // The first line on stdout is the terminal's path.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && ptyPath_.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c = 0;
                if (read(out[0], &c, 1) != 1) break;
                ptyPath_ += c;
            }
        }
        close(out[0]);
        ASSERT_FALSE(ptyPath_.empty());
        ptyPath_.pop_back();
        ASSERT_EQ(ptyPath_.rfind("/dev/pts/", 0), 0u) << ptyPath_;
        ASSERT_EQ(std::filesystem::read_symlink(link_).string(), ptyPath_);
    }

    // Stops it with `sig`; its exit status, -1 when it did not exit in time.
    int Stop(int sig) {
        if (pid_ <= 0) return -1;
        kill(pid_, sig);
        const auto end = Clock::now() + std::chrono::seconds(10);
        int st = 0;
        while (Clock::now() < end) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return -1;
    }

    // Stops it if it still runs (expecting a clean exit), prints its log when
    // the test failed, and removes the directory.
    void Finish(bool failed) {
        if (pid_ > 0) {
            EXPECT_EQ(Stop(SIGTERM), 0);
        }
        if (failed && !logFile_.empty()) {
            std::ifstream in(logFile_);
            std::stringstream s;
            s << in.rdbuf();
            std::printf("tk52-sim log:\n%s\n", s.str().c_str());
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        dir_.clear();
        logFile_.clear();
    }

    pid_t pid_ = -1;
    std::string dir_, link_, logFile_, ptyPath_;
};

}  // namespace tk52

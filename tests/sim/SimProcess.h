// tk52-sim started as a program for a test: on a new pseudo-terminal with a
// link to it in a fresh directory, its log in a file there, stopped by a signal.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tk52/sim/SimProgram.h"

namespace tk52 {

class SimProcess {
  public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Finish(false); }

    // Starts `tk52-sim --link DIR/line --log` with `extra` options and waits
    // for the path line. Fails the test when it does not come.
    void Start(std::vector<std::string> extra = {}) {
        const std::string error = program_.Start(extra);
        ASSERT_EQ(error, "");
        link_ = program_.Link();
        logFile_ = program_.LogFile();
        ptyPath_ = program_.Path();
        ASSERT_EQ(ptyPath_.rfind("/dev/pts/", 0), 0u) << ptyPath_;
        ASSERT_EQ(std::filesystem::read_symlink(link_).string(), ptyPath_);
    }

    // Stops it with `sig`; its exit status, -1 when it did not exit in time.
    int Stop(int sig) { return program_.Stop(sig); }
    pid_t Pid() const { return program_.Pid(); }

    // Stops it if it still runs (expecting a clean exit) and prints its log
    // when the test failed.
    void Finish(bool failed) {
        if (program_.Running()) {
            EXPECT_EQ(Stop(SIGTERM), 0);
        }
        if (failed && !logFile_.empty()) std::printf("tk52-sim log:\n%s\n", program_.Log().c_str());
        logFile_.clear();
    }

    std::string link_, logFile_, ptyPath_;

  private:
    sim::SimProgram program_{TK52_SIM_PROGRAM};
};

}  // namespace tk52

// tk52-sim started as a child process, for the tests and benchmarks that work
// the console against the real program: on a new pseudo-terminal (or the
// device given with --device), linked at DIR/line in a fresh temporary
// directory, its standard error (the --log lines) in DIR/log. Stopped with
// SIGTERM, and the directory removed, when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tk52::sim {

class SimProgram {
  public:
    // `program` is the path of the tk52-sim executable.
    explicit SimProgram(std::string program);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // Starts `program --link DIR/line --log` followed by `extra`, and waits up
    // to `wait` for the line with the path it serves. Empty on success,
    // otherwise what went wrong (the program is then stopped).
    std::string Start(const std::vector<std::string>& extra = {},
                      std::chrono::milliseconds wait = std::chrono::seconds(10));

    // Sends `sig` and waits up to ten seconds for the exit. The exit status,
    // or -1 when it was not running, did not exit in time (it is then
    // killed) or died of a signal.
    int Stop(int sig);

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Dir() const { return dir_; }
    const std::string& Link() const { return link_; }
    const std::string& LogFile() const { return logFile_; }
    // The path it printed: the pseudo-terminal, the --device path, or with
    // --tcp its URL (tcp://HOST:PORT; no link then).
    const std::string& Path() const { return path_; }
    // What it has written to standard error so far.
    std::string Log() const;

  private:
    void RemoveDir();

    std::string program_;
    pid_t pid_ = -1;
    std::string dir_, link_, logFile_, path_;
};

}  // namespace tk52::sim

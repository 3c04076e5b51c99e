// Command line of tk52-sim.
#pragma once

#include <string>
#include <vector>

#include "tk52/sim/Module.h"

namespace tk52::sim {

struct SimOptions {
    std::string link;    // --link: symbolic link made to the served line, removed at exit
    std::string device;  // --device: serve this serial device instead of a new pty
    // --tcp HOST:PORT: serve as a raw-TCP device server, one client at a time
    // (port 0: a free one, printed as tcp://HOST:PORT).
    std::string tcpHost;
    int tcpPort = -1;  // -1: not on TCP
    // --split MS: every reply goes out in two pieces, MS milliseconds apart
    // (a network that delivers a frame in parts).
    int splitMs = 0;
    // --late MS: every reply comes MS milliseconds later than the module's
    // own turnaround; --twice: every reply goes out twice, back to back (a
    // line that echoes, a relay that repeats).
    int lateMs = 0;
    bool twice = false;
    // The settings every module starts with; `module.address` and
    // `module.hardwareId` are those of the first module.
    ModuleConfig module;
    // --address 1,2,7: one module per station on the same line, in this
    // order. The first answers station 0.
    std::vector<std::uint8_t> addresses = {1};
    // --id: one hardware ID per module; modules without one get the last
    // given ID plus their distance from it.
    std::vector<std::uint16_t> ids;
    bool log = false;   // --log: requests and replies on standard error
    bool help = false;     // --help
    bool version = false;  // --version
};

struct ParsedOptions {
    bool ok = false;
    std::string error;  // when !ok
    SimOptions options;
};

// The modules to serve: one per address, each with its own station, ID and
// drift, and station 0 answered by the first only.
std::vector<ModuleConfig> ModuleConfigs(const SimOptions& options);

// `args` without the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace tk52::sim

// Command line of tk52-sim.
#pragma once

#include <string>
#include <vector>

#include "tk52/sim/Module.h"

namespace tk52::sim {

struct SimOptions {
    std::string link;    // --link: symbolic link made to the served line, removed at exit
    std::string device;  // --device: serve this serial device instead of a new pty
    ModuleConfig module;
    bool log = false;   // --log: requests and replies on standard error
    bool help = false;     // --help
    bool version = false;  // --version
};

struct ParsedOptions {
    bool ok = false;
    std::string error;  // when !ok
    SimOptions options;
};

// `args` without the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace tk52::sim

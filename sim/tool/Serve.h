// Serving the simulated module on a pseudo-terminal or a serial device.
#pragma once

#include <termios.h>
#include <csignal>
#include <optional>
#include <string>

#include "Options.h"
#include "tk52/sim/Module.h"

namespace tk52::sim {

// Rate in bit/s of a termios speed code; 0 for B0 and unknown codes.
std::int32_t RateOfSpeed(speed_t speed);
// Termios speed code of a rate; nullopt when termios has none (43000, 56000).
std::optional<speed_t> SpeedOfRate(std::int32_t rate);

// What the other end of a pty has set, as far as a pty shows it: the rate and
// the stop bits. The pty driver forces 8 data bits and clears the parity
// enable, so parity cannot be seen; `assumedParity` stands in for it.
LineSettings VisibleLine(const termios& t, Parity assumedParity);

// Serves until *stop becomes non-zero (set from a signal handler; the two
// signals in `stopSignals` are blocked by the caller and let through only
// while waiting). Prints the line's path on stdout. Returns the exit status.
int Serve(const SimOptions& options, const volatile std::sig_atomic_t* stop,
          const sigset_t& waitMask);

}  // namespace tk52::sim

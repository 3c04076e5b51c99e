// Which device tk52ctl opens: a port number through the console's port map
// (TK52_PORTS, the settings' "Ports" section, or the serial devices present),
// or a device path as given; and the console's saved port and rate as the
// defaults.
#pragma once

#include <QString>
#include <optional>

#include "tk52/ctl/Options.h"

namespace tk52::ctl {

// "3", "COM3" or "com3": the port number; nullopt for anything else (a path).
std::optional<int> PortNumberOf(const QString& port);

// Fills line.device from line.port. Empty on success, else why not.
QString ResolvePort(LineOptions& line);

// Where --port (or --baud) was not given: the console's saved port
// ("Config/ComPort", a position in its list of the ports 1 to 100 that open)
// and rate ("Config/Baudrate", a position in its rate list). Leaves what was
// given, and anything not saved or no longer there, as it was.
void ApplySavedSettings(LineOptions& line);

// Why the console's port object cannot open line.device at the line's
// settings, in the console's words through its English catalogue ("No such
// device", "The port is in use by another program", no permission with the
// group to join); empty when it opens after all.
QString ConsoleOpenFailure(const LineOptions& line);

// What `device` is when it is there but no serial port ("/tmp is a
// directory, not a serial port"), the system's reason for refusing to open
// it given; empty for anything that may be one.
QString NotASerialPort(const QString& device, const QString& systemReason);

}  // namespace tk52::ctl

// Hands a web link to the desktop shell, which opens it with its default
// handler (the user's browser).
//
// Only http and https addresses are handed over: the address comes from the
// settings store, and the shell would as readily open a local file or start a
// program. Anything else is refused and the shell is not asked at all.
#pragma once

#include <QString>

namespace tk52 {

// True for an absolute, well-formed http or https address with a host.
bool IsWebLink(const QString& address);

// Show modes of the desktop shell's windows.
inline constexpr int SW_SHOWNOACTIVATE = 4;

// Opens `file` with the shell's default action when it is a web link (see
// IsWebLink); refuses anything else. The working directory and the show mode
// are handed on as the platform allows: the desktop services open a link
// with neither, so they are accepted and not used. The shell's answer is not
// examined.
void ShellOpen(const QString& file, const QString& directory, int showMode);

}  // namespace tk52

// tk52ctl search: the console's device search (its SearchController on its
// port object), without a window: ports 1 to 16, or the given range of them,
// at every rate of the search's list, until a module answers.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>
#include <utility>

#include "tk52/ctl/Options.h"

namespace tk52::ctl {

// "1-16", "3-5" or "7": the first and last port; nullopt unless 1 <= a <= b <= 16.
std::optional<std::pair<int, int>> ParsePortRange(const QString& text);

// Runs `search [--ports A-B]`: prints the port, its device and the rate that
// answered, or says "not found". Its exit status (0, 64, 75).
int RunSearch(const Options& options, QTextStream& out, QTextStream& err);

}  // namespace tk52::ctl

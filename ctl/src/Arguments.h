// The command's own options, as the commands take them out of their arguments.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tk52::ctl {

// Takes "--name VALUE" (or a lone flag) out of `args`. Nullopt when absent;
// `missing` when the value is not there.
std::optional<QString> TakeOption(QStringList& args, const QString& name, bool flag, bool& missing);

}  // namespace tk52::ctl

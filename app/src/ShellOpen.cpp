#include "tk52/app/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace tk52 {

bool IsWebLink(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty();
}

void ShellOpen(const QString& file, const QString& directory, int showMode) {
    (void)directory;
    (void)showMode;
    if (!IsWebLink(file)) return;
    QDesktopServices::openUrl(QUrl(file, QUrl::StrictMode));
}

}  // namespace tk52

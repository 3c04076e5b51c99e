// The console's per-user settings store (QSettings), shared by the port map,
// the port panel, the window caption and the splash link.
//
// Application name "TK52 调试软件"; sections "Config" (ComPort, Baudrate,
// WebAddress) and "Ports" (COM1, COM2, ...). Tests point it at a temporary
// folder with QSettings::setPath, or QStandardPaths::setTestModeEnabled.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "tk52/loop/SettingsStore.h"

namespace tk52 {

inline const QString kApplicationName = QStringLiteral("TK52 调试软件");
inline const QString kDefaultWebAddress = QStringLiteral("http://www.veltrano.example");

inline std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kApplicationName,
                                       kApplicationName);
}

// The maker's web address ("Config/WebAddress"), shown in the window caption
// and on the splash.
inline QString MakerWebAddress() {
    return OpenSettings()
        ->value(QStringLiteral("Config/WebAddress"), kDefaultWebAddress)
        .toString();
}

// The settings store on the settings file. Each call opens the file afresh,
// and SetValue writes it at once.
class QtSettingsStore : public SettingsStore {
  public:
    std::optional<std::string> Value(const std::string& key) const override;
    bool SetValue(const std::string& key, const std::string& value) override;
    std::vector<std::string> Keys(const std::string& section) const override;
};

}  // namespace tk52

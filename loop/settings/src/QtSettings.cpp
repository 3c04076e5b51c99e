#include "tk52/loop/QtSettings.h"

namespace tk52 {

std::optional<std::string> QtSettingsStore::Value(const std::string& key) const {
    const auto settings = OpenSettings();
    const QString k = QString::fromStdString(key);
    if (!settings->contains(k)) return std::nullopt;
    const QVariant stored = settings->value(k);
    if (!stored.canConvert<QString>()) return std::string();
    return stored.toString().toStdString();
}

bool QtSettingsStore::SetValue(const std::string& key, const std::string& value) {
    const auto settings = OpenSettings();
    settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings->sync();
    // A file that read badly (FormatError) is written afresh all the same.
    return settings->status() != QSettings::AccessError;
}

std::vector<std::string> QtSettingsStore::Keys(const std::string& section) const {
    const auto settings = OpenSettings();
    settings->beginGroup(QString::fromStdString(section));
    std::vector<std::string> names;
    for (const QString& k : settings->childKeys()) names.push_back(k.toStdString());
    return names;
}

}  // namespace tk52

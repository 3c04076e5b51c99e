// The saved port and rate: section "Config", keys "ComPort" and "Baudrate",
// each the decimal text of a list position (of ComboPort and of Combt).
#pragma once

#include <QString>
#include <optional>

namespace tk52 {

inline const QString kKeyComPort = QStringLiteral("Config/ComPort");
inline const QString kKeyBaudrate = QStringLiteral("Config/Baudrate");

// A stored position as text: optional blanks around a decimal whole number
// with an optional sign. Anything else (empty, a fraction, letters, a value
// beyond 32 bits) gives nothing.
std::optional<int> ParseStoredIndex(const QString& text);

// The position stored under `key`: `fallback` when the key is missing;
// -1 when the stored text is not a decimal number or names no position of
// a list of `count` entries.
int ReadStoredIndex(const QString& key, int count, int fallback);

// Stores both positions (-1 when a list has no selection).
void SavePortSettings(int comPortIndex, int baudrateIndex);

// The number that follows "COM" in a port entry's text ("COM12" gives 12);
// nothing for any other text.
std::optional<int> PortNumberOf(const QString& entry);

// A rate entry's text as a whole number of bit/s; nothing for any other text.
std::optional<int> RateOf(const QString& entry);

}  // namespace tk52

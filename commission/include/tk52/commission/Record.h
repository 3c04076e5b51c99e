// The commissioning record of one module: what it was left at, what was done
// to it and whether every check passed, as a JSON file and a printable page
// (HTML, and PDF through Qt's own PDF writer), named by the module's ID and
// the time and never written over an earlier one.
//
// The page and the PDF need a QGuiApplication (fonts, images); the JSON does not.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "tk52/commission/Calibration.h"
#include "tk52/commission/CalibrationText.h"

namespace tk52::commission {

// One channel's temperature as read: tenths, or an open sensor.
struct ChannelReading {
    bool open = false;
    int tenths = 0;
};

// What the module holds and reads, in the same words from the console and
// from tk52ctl, so that their records agree.
struct ModuleSnapshot {
    int id = 0;
    int station = 0;
    int baud = 0;          // bit/s
    QString parity;        // "none", "odd", "even"
    QString stop;          // "1.0", "1.5", "2.0"
    QString sensor;        // the English name in ASCII: "PT100 3W", "PT100+K", ...
    std::array<int, 4> offsets{};  // tenths
    std::array<ChannelReading, 4> readings{};
};

// One setting a profile changed.
struct ProfileChange {
    QString name, from, to;
};

struct ProfileApplied {
    QString file;
    std::vector<ProfileChange> changes;
    bool verified = false;
    QString problem;  // why it did not verify
};

// A check of the commissioning, passed or not, in words.
struct RecordCheck {
    QString name;
    bool passed = false;
    QString detail;
};

struct CommissioningRecord {
    QDateTime time;  // local, with its UTC offset
    QString note;
    std::optional<ModuleSnapshot> before;  // as found, when read
    ModuleSnapshot after;                  // as left
    std::optional<ProfileApplied> profile;
    std::vector<CalibrationResult> calibrations;
    std::vector<RecordCheck> checks;

    bool Passed() const;
};

// The record as JSON; the steps in `words`' language.
QByteArray RecordJson(const CommissioningRecord& record, const Words& words);
// The printable page; each calibration's chart as a PNG inside it.
QString RecordHtml(const CommissioningRecord& record, const Words& words);
// A calibration's readings before and after against the reference and the
// tolerance band.
QImage CalibrationChart(const CalibrationResult& result, const Words& words);

struct SavedRecord {
    QString json, html, pdf;  // the files written
    QString error;            // empty when all were written
};
// Writes the three files into `dir` (made if need be) as
// tk52-ID-yyyyMMdd-HHmmss.*, with "-2", "-3", ... when such a record is
// there already. On a failure nothing of this record is left behind.
SavedRecord SaveRecord(const QString& dir, const CommissioningRecord& record, const Words& words);

}  // namespace tk52::commission

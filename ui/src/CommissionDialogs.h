// The console's two commissioning dialogs: calibration of one channel
// against a reference ("校准"), and the module's record ("保存调试记录").
// They bind their controls to the calibration and the record below the
// window; the requests go through the console core like any click.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "tk52/commission/Calibration.h"
#include "tk52/commission/ConsoleModule.h"
#include "tk52/commission/Record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tk52 {

class ConsoleCore;
class EventLoop;

// What the window keeps of this session's calibrations, for the record of
// the module they were made on.
struct SessionCalibrations {
    int moduleId = 0;  // the module they belong to; 0 while none was made
    // The module as found, read before its first calibration of the session.
    std::optional<commission::ModuleSnapshot> before;
    std::vector<commission::CalibrationResult> results;
};

class CalibrationDialog : public QDialog {
  public:
    CalibrationDialog(EventLoop& loop, ConsoleCore& core, commission::ConsoleModule& module,
                      SessionCalibrations& session, QWidget* parent);
    ~CalibrationDialog() override;

    // Controls, by object name: channel, reference, samples, tolerance,
    // start, steps, result.
  private:
    void start();
    // The module read as found (or the failure that stopped it), then the
    // calibration itself.
    void found(const commission::CalibrationPlan& plan,
               const std::optional<commission::ModuleSnapshot>& m,
               const commission::LinkAnswer& failure);
    void calibrate(const commission::CalibrationPlan& plan);
    void finished(const commission::CalibrationResult& r);
    void setRunning(bool on);
    void done(int r) override;

    EventLoop& loop_;
    ConsoleCore& core_;
    commission::ConsoleModule& module_;
    SessionCalibrations& session_;
    std::unique_ptr<commission::Calibration> calibration_;
    QComboBox* channel_;
    QLineEdit* reference_;
    QSpinBox* samples_;
    QLineEdit* tolerance_;
    QPushButton* start_;
    QPlainTextEdit* steps_;
    QLabel* result_;
};

class RecordDialog : public QDialog {
  public:
    RecordDialog(ConsoleCore& core, commission::ConsoleModule& module,
                 SessionCalibrations& session, QWidget* parent);

    // Controls, by object name: folder, browse, note, save, result.
  private:
    void save();

    ConsoleCore& core_;
    commission::ConsoleModule& module_;
    SessionCalibrations& session_;
    QLineEdit* folder_;
    QLineEdit* note_;
    QPushButton* save_;
    QLabel* result_;
};

// The texts of calibration and the record in the interface's language.
commission::Words ConsoleWords();

}  // namespace tk52

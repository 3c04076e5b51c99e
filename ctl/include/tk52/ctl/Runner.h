// tk52ctl's commands on a bus: read, set, restart, reset, scan, watch and
// profile (search works the console's ports itself, see Search.h).
//
// Prepare() checks the command and its values before the port is opened, so a
// usage error sends nothing; Execute() then works the module.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QTextStream>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "tk52/ctl/Bus.h"
#include "tk52/protocol/Stations.h"
#include "tk52/ctl/Model.h"
#include "tk52/ctl/Options.h"
#include "tk52/ctl/Profile.h"
#include "tk52/live/ReadingHistory.h"
#include "tk52/commission/Calibration.h"

namespace tk52 {
class CsvLog;
class EventLoop;
}

namespace tk52::ctl {

// The clock and the pause of `watch`; Wait returns false when interrupted (Ctrl-C).
struct Pacing {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<bool(int ms)> wait;
    std::function<bool()> interrupted = [] { return false; };
    // The loop a calibration waits on, and running it until `done` holds;
    // false when interrupted first.
    EventLoop* loop = nullptr;
    std::function<bool(const std::function<bool()>& done)> runUntil;
};

class Runner {
  public:
    Runner(Options options, QTextStream& out, QTextStream& err, Pacing pacing = {});

    // 0, or kExitUsage with the message written. Sends nothing.
    int Prepare();
    // The line as it was finally opened (the port resolved, the saved defaults in).
    void SetLine(const LineOptions& line) { o_.line = line; }
    // Runs the prepared command; its exit status.
    // Runs the command. An output that could not be written ends it with
    // kExitCantCreate, said on err, whatever the command's own status.
    int Execute(Bus& bus);

  private:
    int run(Bus& bus);
    // A usage error: message on err, kExitUsage.
    int usage(const QString& text);
    // The --csv file failed (`why`): its message, with the rows it holds when
    // it had taken any, and kExitCantCreate.
    int csvFailed(const CsvLog& csv, const std::string& why);
    // Standard output stopped taking what is printed (a full disk, a closed
    // file): false, else its message (with the rows printed when `rows` is
    // given) and kExitCantCreate in `status`.
    bool outputFailed(const QString& what, int& status, int rows = -1);
    // An answer that is not a reply (from `station`): its message and exit
    // status, else nullopt.
    std::optional<int> failure(const Pressed& p, const QString& what, int station);
    // Reads the groups into `got`; 0 or an exit status.
    int readInto(Console& c, const std::vector<ReadGroup>& plan, Readings& got,
                 const QString& what);
    void print(const std::vector<Value>& values);
    // One row of watch: the time, the station when several are watched, the values.
    void printWatchRow(const QString& time, std::optional<int> station,
                       const std::vector<Value>& values);
    std::vector<Value> values(const std::vector<ReadGroup>& plan, const Readings& got) const;
    // The module's profile (comm settings too when `withComm`).
    int readProfile(Console& c, bool withComm, Profile& out);
    int set(Console& c, const SetPlan& plan, const QString& what, bool quiet);

    int doRead(Console& c);
    int doSet(Console& c);
    int doRestart(Console& c);
    int doReset(Console& c);
    int doScan(Bus& bus);
    int doWatch(Console& c);
    int doProfile(Console& c);
    int doCalibrate(Bus& bus);
    int doCommission(Bus& bus);
    int watchStations(Bus& bus);
    // Calibrates as planned; steps on err. The exit status of its end.
    int calibrate(Bus& bus, const commission::CalibrationPlan& plan,
                  commission::CalibrationResult& result);
    // The same command with other arguments on the same line, its output
    // kept in `out`; its exit status. With `said`, what it said on err is
    // kept there too (and said on err all the same).
    int sub(Bus& bus, const QString& command, const QStringList& args, bool json, QString& out,
            QString* said = nullptr);
    int prepareCalibration(QStringList& args, bool& missing);

    Options o_;
    QTextStream& out_;
    QTextStream& err_;
    bool outputLost_ = false;  // standard output stopped taking what is printed
    Pacing pacing_;

    // Prepared state.
    std::vector<ReadGroup> readPlan_;
    std::optional<SetPlan> setPlan_;
    int scanFrom_ = kFirstStation, scanTo_ = kLastStation;
    double watchInterval_ = 1.0;
    int watchCount_ = -1;
    QString csvPath_;
    QString profileVerb_, profilePath_;
    bool verify_ = false, withComm_ = false;
    std::vector<int> stations_;
    bool scanStations_ = false;
    std::vector<commission::CalibrationPlan> calibrations_;
    QString recordDir_, note_;
    // commission --with-comm: the station the profile gives the module.
    std::optional<int> profileStation_;
};

// The channel temperatures among `got`, in tenths, as a reading holds them:
// Reading::kOpen for an open sensor, Reading::kMissing for one not read.
std::array<std::int16_t, kChannelCount> ChannelTenths(const Readings& got);

// The JSON of a list of values: name -> number or string; an open sensor or
// unknown code is null, and "error" maps such names to "open" or "unknown".
QJsonObject ValuesToJson(const std::vector<Value>& values);

}  // namespace tk52::ctl

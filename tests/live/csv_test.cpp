// The CSV form of readings, the log file and the export of the history.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tk52/live/CsvLog.h"
#include "tk52/live/LiveReadings.h"
#include "tk52/live/WholeFile.h"

namespace tk52 {
namespace {

namespace fs = std::filesystem;

// Both markers sit in the same 16-bit field as real tenths of a degree. An open channel becomes an
// empty cell of a row, while a reading with all four channels missing gets no row at all.
constexpr std::int16_t O = Reading::kOpen;
constexpr std::int16_t M = Reading::kMissing;
// 2026-12-31 09:15:02.042 UTC.
constexpr std::int64_t kT0 = 1'798'708'502'042;

// Temperatures go in as tenths of a degree, so 253 comes out as 25.3 in a row.
Reading At(std::int64_t ms, std::array<std::int16_t, 4> t) {
    Reading r;
    r.atMs = ms;
    r.tenths = t;
    return r;
}

// Sets the local time zone for one test.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        // The old value is copied into a string first, because the pointer from getenv may no
        // longer be valid once setenv has changed the variable.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library's local time functions take up the new zone.
        tzset();
    }
    ~TimeZone() {
        // An empty old_ means TZ was unset or empty before; in both cases it is unset again.
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

  private:
    std::string old_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CsvFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/tk52-csv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    // POSIX zones count hours west of Greenwich, so CST-8 is eight hours ahead of UTC and 09:15
    // UTC is written as 17:15+08:00. As a member it lasts for the whole test, and child processes
    // inherit it through fork.
    TimeZone tz{"CST-8"};
};

TEST(CsvForm, TimestampIsLocalIsoWithMillisecondsAndOffset) {
    struct Row {
        const char* tz;
        std::int64_t ms;
        const char* text;
    };
    // The rows cover the carries. 042 + 958 ms gives a full second, so 02 becomes 03.000; a zone
    // may have a half-hour offset; and -1 ms must round down to the second before the epoch with
    // 999 ms, not to second 0 with a negative rest.
    for (const Row& r : {
             Row{"UTC0", kT0, "2026-12-31T09:15:02.042+00:00"},
             Row{"CST-8", kT0, "2026-12-31T17:15:02.042+08:00"},
             Row{"CST-8", kT0 + 958, "2026-12-31T17:15:03.000+08:00"},
             Row{"IST-5:30", kT0, "2026-12-31T14:45:02.042+05:30"},
             Row{"EST5", kT0 - 42, "2026-12-31T04:15:02.000-05:00"},
             Row{"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
         }) {
        SCOPED_TRACE(r.text);
        TimeZone tz(r.tz);
        EXPECT_EQ(LocalTimestamp(r.ms), r.text);
    }
}

TEST(CsvForm, RowHasOneDecimalAndEmptyCellsForAnOpenSensor) {
    TimeZone tz("UTC0");
    // -5 tenths needs care with the sign: the whole part of -5 / 10 is 0, which has none, yet the
    // cell must read -0.5. The open sensor leaves its cell empty, the real zero reads 0.0.
    EXPECT_EQ(CsvRow(At(kT0, {253, -5, O, 0})), "2026-12-31T09:15:02.042+00:00,25.3,-0.5,,0.0");
    EXPECT_EQ(CsvRow(At(kT0, {-2047, 32767, -10, 1})),
              "2026-12-31T09:15:02.042+00:00,-204.7,3276.7,-1.0,0.1");
    // Four open sensors still make a row, with its time and four commas.
    EXPECT_EQ(CsvRow(At(kT0, {O, O, O, O})), "2026-12-31T09:15:02.042+00:00,,,,");
}

TEST_F(CsvFileTest, LogHasTheHeaderAndOneRowPerAnsweredReading) {
    CsvLog log;
    const fs::path file = dir / "温度.csv";
    ASSERT_EQ(log.Open(file), "");
    EXPECT_EQ(ReadAll(file), "time,CH1,CH2,CH3,CH4\r\n");  // on disk before any reading
    EXPECT_EQ(log.Append(At(kT0, {253, 248, 261, O})), "");
    // The log is still open while the file is read back, so a row must have left the program's
    // buffers by the time Append returns.
    EXPECT_EQ(ReadAll(file),
              "time,CH1,CH2,CH3,CH4\r\n2026-12-31T17:15:02.042+08:00,25.3,24.8,26.1,\r\n");
    EXPECT_EQ(log.Append(At(kT0 + 1000, {M, M, M, M})), "");  // no answer: no row
    EXPECT_EQ(log.Append(At(kT0 + 2000, {254, 248, 260, 239})), "");
    // Counts the rows written, not the calls: three appends, one of them without an answer, give
    // 2.
    EXPECT_EQ(log.Rows(), 2u);
    EXPECT_EQ(ReadAll(file),
              "time,CH1,CH2,CH3,CH4\r\n"
              "2026-12-31T17:15:02.042+08:00,25.3,24.8,26.1,\r\n"
              "2026-12-31T17:15:04.042+08:00,25.4,24.8,26.0,23.9\r\n");

    // Opening again starts a new file.
    ASSERT_EQ(log.Open(file), "");
    EXPECT_EQ(ReadAll(file), "time,CH1,CH2,CH3,CH4\r\n");
}

TEST_F(CsvFileTest, TheFormOfSeveralModulesHasTheStationAfterTheTime) {
    CsvLog log;
    const fs::path file = dir / "line.csv";
    // The second argument adds the station column to the header; each Append then names the
    // station its row belongs to.
    ASSERT_EQ(log.Open(file, true), "");
    EXPECT_EQ(log.Append(At(kT0, {253, 248, 261, O}), 1), "");
    EXPECT_EQ(log.Append(At(kT0, {M, M, M, M}), 2), "");  // silent: no row
    EXPECT_EQ(log.Append(At(kT0 + 40, {-51, 0, 1, 2}), 247), "");
    EXPECT_EQ(ReadAll(file),
              "time,station,CH1,CH2,CH3,CH4\r\n"
              "2026-12-31T17:15:02.042+08:00,1,25.3,24.8,26.1,\r\n"
              "2026-12-31T17:15:02.082+08:00,247,-5.1,0.0,0.1,0.2\r\n");
}

TEST_F(CsvFileTest, FailuresSayWhatWentWrongAndCloseTheLog) {
    CsvLog log;
    // An empty string stands for success, so a failure is told by the system's own error text.
    EXPECT_EQ(log.Open(dir / "no-such-dir" / "a.csv"), "No such file or directory");
    EXPECT_FALSE(log.IsOpen());
    // /dev/full can be opened, but a write to it fails with ENOSPC, so this failure comes from
    // writing the header and not from opening.
    EXPECT_EQ(log.Open("/dev/full"), "No space left on device");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NE(log.Append(At(kT0, {1, 2, 3, 4})), "");
}

// The log in a child process that the test kills between two readings: every
// row the child reported written is in the file, whole.
TEST_F(CsvFileTest, FileIsCompleteAfterTheProgramIsKilledBetweenReadings) {
    const fs::path file = dir / "live.csv";
    // The child writes a byte to done after each reading, and the parent answers on go to let it
    // add the next one.
    int done[2], go[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LiveReadings live;
        // The child must leave through _exit. If it returned from the test body it would run on as
        // a second copy of the test program, and its TearDown would remove the directory the
        // parent still reads.
        if (!live.StartLog(file).empty()) _exit(2);
        for (std::int16_t i = 0;; ++i) {
            live.Add(At(kT0 + i * 1000, {static_cast<std::int16_t>(200 + i), O, -3, 100}));
            char c = 'r';
            if (write(done[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
        }
    }
    constexpr int kRows = 5;
    for (int i = 0; i < kRows; ++i) {
        char c = 0;
        ASSERT_EQ(read(done[0], &c, 1), 1);
        // The last round sends no answer, so the child is blocked in its read when the signal
        // arrives, with its fifth row already reported.
        if (i + 1 < kRows) {
            ASSERT_EQ(write(go[1], &c, 1), 1);
        }
    }
    kill(child, SIGKILL);  // waiting for its next interval
    int status = 0;
    // Once waitpid returns the child is gone, so nothing can change the file while it is compared.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int fd : {done[0], done[1], go[0], go[1]}) close(fd);

    // Round 3, for example, adds 3000 ms and the value 203, which gives the second 05 and the cell
    // 20.3; the open channel stays empty and -3 reads -0.3.
    std::string expected = "time,CH1,CH2,CH3,CH4\r\n";
    for (int i = 0; i < kRows; ++i)
        expected += "2026-12-31T17:15:0" + std::to_string(2 + i) + ".042+08:00,20." +
                    std::to_string(i) + ",,-0.3,10.0\r\n";
    EXPECT_EQ(ReadAll(file), expected);
}

// A file that stops taking rows (here: the size limit, as a full disk would)
// closes the log and says why; the readings themselves are still kept.
TEST_F(CsvFileTest, AFailedRowStopsTheLogAndSaysWhy) {
    const fs::path file = dir / "small.csv";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process that exceeds the limit. Ignored, it lets the write
        // fail with EFBIG, which the log can report.
        signal(SIGXFSZ, SIG_IGN);
        // The header and one row take 69 bytes and a second row would bring them to 116, so the
        // limit falls inside the second row.
        const rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        LiveReadings live;
        std::vector<std::string> failures;
        // The connection has to stay in a variable: once it is destroyed the listener is no longer
        // called.
        auto c = live.LogFailed.connect([&](std::string& why) { failures.push_back(why); });
        if (!live.StartLog(file).empty()) _exit(2);
        for (int i = 0; i < 5; ++i) live.Add(At(kT0 + i * 1000, {1, 2, 3, 4}));
        // One failure for five readings shows that the closed log is not tried again for the later
        // ones. Rows counts only the row that went in whole.
        const bool ok = failures.size() == 1 && failures[0] == "File too large" &&
                        !live.Log().IsOpen() && live.History().Size() == 5 &&
                        live.Log().Rows() == 1;
        // A gtest failure recorded in the child would stay in the child's memory, so the verdict
        // travels as the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The header (22 bytes) and one row (46) fit in 100 bytes; what went in
    // of the second row up to the limit is cut off again.
    EXPECT_EQ(ReadAll(file),
              "time,CH1,CH2,CH3,CH4\r\n2026-12-31T17:15:02.042+08:00,0.1,0.2,0.3,0.4\r\n");
}

// Runs `fn` in a child process whose files may hold at most `bytes`, a write
// beyond failing as on a full disk; fn's result is the child's exit status.
template <typename Fn>
int WithFileLimit(rlim_t bytes, Fn fn) {
    // The limit holds for the whole process and a lowered hard limit cannot normally be raised
    // again, so it is set in a child and the test program keeps its own.
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(fn());
    }
    int status = 0;
    // -1 lies outside the range of an exit status, 0 to 255, so a failed fork or a child ended by
    // a signal cannot pass for a result of fn.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(CsvFileTest, ALogWhoseHeaderCannotBeWrittenLeavesNoFileBehind) {
    const fs::path file = dir / "new.csv";
    // Ten bytes are fewer than the 22 of the header, so the file can be created but not filled.
    EXPECT_EQ(WithFileLimit(10,
                            [&] {
                                CsvLog log;
                                return log.Open(file) == "File too large" && !log.IsOpen() ? 0 : 1;
                            }),
              0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CsvFileTest, AFileWrittenWholeOrNotAtAllKeepsTheOldOneOnAFailure) {
    const fs::path file = dir / "profile.json";
    ASSERT_EQ(WriteFileWhole(file, "good"), "");
    // Sets permissions that the replacement further down must carry over to the new content.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string big(4096, 'x');
    EXPECT_EQ(WithFileLimit(1000, [&] { return WriteFileWhole(file, big) == "File too large" ? 0 : 1; }),
              0);
    EXPECT_EQ(ReadAll(file), "good");
    EXPECT_FALSE(fs::exists(dir / "profile.json.part"));

    ASSERT_EQ(WriteFileWhole(file, "better"), "");
    EXPECT_EQ(ReadAll(file), "better");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(WriteFileWhole(dir / "missing" / "x", "y"), "No such file or directory");
}

TEST_F(CsvFileTest, ExportWritesTheWholeHistoryOrLeavesTheFileAlone) {
    ReadingHistory h(3);
    h.Add(At(kT0 - 1000, {9, 9, 9, 9}));  // dropped: the history holds three
    h.Add(At(kT0, {253, 248, O, 239}));
    // Takes one of the three places in the history but gives no row, so the export has two.
    h.Add(At(kT0 + 1000, {M, M, M, M}));
    h.Add(At(kT0 + 2000, {-12, 0, 5, O}));
    const fs::path file = dir / "export.csv";
    ASSERT_EQ(ExportCsv(h, file), "");
    EXPECT_EQ(ReadAll(file),
              "time,CH1,CH2,CH3,CH4\r\n"
              "2026-12-31T17:15:02.042+08:00,25.3,24.8,,23.9\r\n"
              "2026-12-31T17:15:04.042+08:00,-1.2,0.0,0.5,\r\n");
    EXPECT_FALSE(fs::exists(dir / "export.csv.part"));

    // An empty history is no failure: the earlier export is replaced by the header alone.
    EXPECT_EQ(ExportCsv(ReadingHistory(), file), "");
    EXPECT_EQ(ReadAll(file), "time,CH1,CH2,CH3,CH4\r\n");

    EXPECT_EQ(ExportCsv(h, dir / "missing" / "x.csv"), "No such file or directory");
}

}  // namespace
}  // namespace tk52

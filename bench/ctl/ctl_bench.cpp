// tk52ctl in real time against tk52-sim on a pseudo-terminal at 9600 bit/s:
//  1. `tk52ctl read temp1`, the whole process, against `mbpoll -1` reading
//     the same register (run alternately, so both see the same machine);
//  2. 100 reads of the four temperatures in one `tk52ctl watch --interval 0`
//     (the process of 101 rows less that of 1 row) against the wire time of
//     100 request/reply pairs plus the module's turnaround.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "tk52/bench/Process.h"
#include "tk52/sim/Module.h"
#include "tk52/sim/SimProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double min, median, mean;
};

Stats Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2],
            std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    tk52::sim::SimProgram sim(TK52_SIM_PROGRAM);
    if (const std::string e = sim.Start({"--baud", "9600", "--no-drift"}); !e.empty()) {
        std::fprintf(stderr, "tk52-sim: %s\n", e.c_str());
        return 1;
    }
    const std::string& line = sim.Link();
    const std::vector<std::string> ctl = {TK52CTL_PROGRAM, "--port", line, "read", "temp1"};
    const std::vector<std::string> mbpoll = {"mbpoll", "-m", "rtu", "-a", "1",  "-b", "9600", "-P",
                                             "none",   "-0", "-r",  "40", "-c", "1",  "-1",   line};
    std::vector<double> tCtl, tMbpoll;
    for (int i = 0; i < runs; ++i) {
        const double a = tk52::bench::TimedRun(ctl), b = tk52::bench::TimedRun(mbpoll);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a read failed (tk52ctl %.1f, mbpoll %.1f)\n", a, b);
            return 1;
        }
        tCtl.push_back(a);
        tMbpoll.push_back(b);
    }
    const Stats c = Of(tCtl), m = Of(tMbpoll);
    std::printf("one read of temp1, whole process, %d runs each (ms): min / median / mean\n", runs);
    std::printf("  tk52ctl read temp1  %7.1f %7.1f %7.1f\n", c.min, c.median, c.mean);
    std::printf("  mbpoll -1           %7.1f %7.1f %7.1f\n", m.min, m.median, m.mean);
    std::printf("  ratio of medians    %.2f (goal 1.2 at most)\n\n", c.median / m.median);

    // Function 03 of four registers: 8 request characters, 13 reply
    // characters, 10 bits each at 9600 bit/s, and the module's turnaround.
    tk52::sim::LineSettings l;
    const double charMs = double(tk52::sim::CharTime(l)) / 1000.0;
    const double pairMs = 21 * charMs + double(tk52::sim::kProcessingDelay) / 1000.0;
    const auto watch = [&](int count) {
        return tk52::bench::TimedRun({TK52CTL_PROGRAM, "--port", line, "watch", "--interval", "0",
                                      "--count", std::to_string(count)});
    };
    std::vector<double> loops, wholes;
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
        const double one = watch(1), many = watch(101);
        if (one < 0 || many < 0) {
            std::fprintf(stderr, "watch failed\n");
            return 1;
        }
        loops.push_back(many - one);
        wholes.push_back(many);
    }
    const Stats w = Of(loops), whole = Of(wholes);
    const double wire = 100 * pairMs;
    std::printf("100 reads of the four temperatures in one watch --interval 0 (ms)\n");
    std::printf("  wire time + turnaround  %7.1f  (%.3f ms a pair)\n", wire, pairMs);
    std::printf("  loop (101 rows - 1 row) %7.1f %7.1f %7.1f  min / median / mean\n", w.min,
                w.median, w.mean);
    std::printf("  whole process, 101 rows %7.1f %7.1f %7.1f\n", whole.min, whole.median,
                whole.mean);
    std::printf("  ratio of median loop    %.2f (goal 1.5 at most)\n", w.median / wire);
    return 0;
}

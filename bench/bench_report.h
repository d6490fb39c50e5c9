#pragma once
// A small layer over Google Benchmark that turns measurements into target and figure lines.
//
// A benchmark program registers benchmarks as usual (BENCHMARK(...)), declares what it checks,
// and hands over to Main:
//
//     int main(int argc, char** argv) {
//         kelp::bench::Target("store_write_vs_sqlite", [](const kelp::bench::Results& r) {
//             return r.NsPerIteration("BM_StoreWrite") / r.NsPerIteration("BM_RawWrite");
//         }, "<=", 1.2);
//         kelp::bench::Figure("store_write", [](const kelp::bench::Results& r) {
//             return r.NsPerIteration("BM_StoreWrite");
//         }, "ns");
//         return kelp::bench::Main(argc, argv);
//     }
//
// After the usual console table it prints one line per target and figure:
//     target store_write_vs_sqlite 1.07 <= 1.2
//     target some_other 1.4 <= 1.2 MISSED
//     figure store_write 2347 ns
// A missed target does not change the exit status; a target that needs a benchmark which did
// not run makes it 1 (its line says NOT RUN). Build such programs with kelp_bench() in
// bench/CMakeLists.txt; ./kelp bench runs them all from the release build.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelp::bench {

/// What the benchmarks measured, by the name Google Benchmark prints or by its short form:
/// function and arguments without the /repeats:, /real_time, /threads: parts ("BM_Write/64").
/// Runs registered more than once under one name (e.g. interleaved to spread out the noise of a
/// busy machine) all count as repetitions of it.
class Results {
  public:
    /// Real (wall-clock) time per iteration in nanoseconds; the median over repetitions (or the
    /// median aggregate when only aggregates are reported). A benchmark that did not run gives
    /// NaN and is remembered as missing.
    double NsPerIteration(const std::string& benchmarkName) const;

    /// Records one measured run.
    void Add(const std::string& benchmarkName, double nsPerIteration);
    /// Names asked for that had no run, since the last ClearMissing.
    const std::set<std::string>& Missing() const { return missing_; }
    void ClearMissing() { missing_.clear(); }

  private:
    std::map<std::string, std::vector<double>> samples_;
    mutable std::set<std::string> missing_;
};

/// A value checked against a limit; `op` is "<=" or ">=".
void Target(std::string name, std::function<double(const Results&)> value, std::string op,
            double limit);
/// A value only reported, in `unit`.
void Figure(std::string name, std::function<double(const Results&)> value, std::string unit);

/// The folder given with --content (empty when none was).
const std::string& ContentDir();

/// Takes --content DIR (or --content=DIR) off the command line, passes the rest to Google
/// Benchmark, runs every registered benchmark, then prints the target and figure lines.
/// Returns 0, or 1 when a benchmark needed by a target did not run, 2 on bad usage.
int Main(int argc, char** argv);

/// Formats a value the way the report lines show it: three significant digits (whole numbers
/// keep all of theirs), no exponent, no trailing zeros: 1.07, 1.4, 2347, 0.00123.
std::string FormatValue(double value);

}  // namespace kelp::bench

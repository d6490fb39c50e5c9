/*
 * Runs the registered benchmarks and judges their timings. Targets and figures are queued in lists
 * before Main is called. Main takes its own option off the command line, gives the rest to Google
 * Benchmark, and runs everything through a reporter that prints the table and also stores times in
 * a Results. Only then are the queued functions called, each reading times by benchmark name;
 * names without a run collect in the Results' missing set, which is cleared before each function.
 */
#include "bench/bench_report.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string_view>
#include <utility>

namespace kelp::bench {
namespace {

struct TargetSpec {
    std::string name;
    std::function<double(const Results&)> value;
    std::string op;
    double limit;
};

struct FigureSpec {
    std::string name;
    std::function<double(const Results&)> value;
    std::string unit;
};

// Built on first use, so a registration made from a static initializer in another source file
// works whatever the order of initialization. The same holds for the figures and the content
// folder.
std::vector<TargetSpec>& Targets() {
    static std::vector<TargetSpec> targets;
    return targets;
}

std::vector<FigureSpec>& Figures() {
    static std::vector<FigureSpec> figures;
    return figures;
}

std::string& ContentSlot() {
    static std::string dir;
    return dir;
}

// Prints the usual table and keeps every successful run's real time.
class CapturingReporter : public benchmark::ConsoleReporter {
  public:
    CapturingReporter(Results& results, OutputOptions options)
        : ConsoleReporter(options), results_(results) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        bool anyIteration = false;
        for (const Run& run : runs) {
            // Failed runs have no usable time, and aggregates are summaries of other runs, so
            // neither is taken as a measurement here.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            Add(run, run.benchmark_name());
            anyIteration = true;
        }
        // With aggregates only (ReportAggregatesOnly), the median stands for the repetitions.
        if (!anyIteration) {
            for (const Run& run : runs) {
                // The unit test keeps out aggregates that are not times. The name is taken from
                // run_name because benchmark_name() would append the aggregate's own name, and
                // lookups would miss it.
                if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                    run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime)
                    Add(run, run.run_name.str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    // Under the printed name and under the short one (function and arguments only), so that
    // Repetitions() or UseRealTime() in a registration do not change what targets look up.
    void Add(const Run& run, const std::string& printed) {
        // The adjusted time is in the run's own unit and the multiplier is that unit's count per
        // second. For 2.5 ms this is 2.5 * 1e9 / 1e3 = 2,500,000 ns.
        double ns =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        results_.Add(printed, ns);
        std::string brief = run.run_name.function_name;
        if (!run.run_name.args.empty()) brief += "/" + run.run_name.args;
        // A run printed as "BM_Write/64/repeats:3" is also stored as "BM_Write/64". When both
        // names are equal it is stored once, or the same run would count twice.
        if (brief != printed) results_.Add(brief, ns);
    }

    Results& results_;
};

std::string MissingList(const std::set<std::string>& missing) {
    std::string out;
    for (const auto& name : missing) out += (out.empty() ? "" : ", ") + name;
    return out;
}

}  // namespace

double Results::NsPerIteration(const std::string& benchmarkName) const {
    auto it = samples_.find(benchmarkName);
    if (it == samples_.end() || it->second.empty()) {
        missing_.insert(benchmarkName);
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The median shrugs off a repetition disturbed by other work on the machine.
    std::vector<double> v = it->second;
    // Sorts a copy, so the stored samples keep the order in which they were measured.
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    // An odd count has a middle value: 3, 5, 9 give 5. An even count takes the mean of the two
    // middle ones: 3, 5, 6, 9 give 5.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Results::Add(const std::string& benchmarkName, double nsPerIteration) {
    samples_[benchmarkName].push_back(nsPerIteration);
}

void Target(std::string name, std::function<double(const Results&)> value, std::string op,
            double limit) {
    Targets().push_back({std::move(name), std::move(value), std::move(op), limit});
}

void Figure(std::string name, std::function<double(const Results&)> value, std::string unit) {
    Figures().push_back({std::move(name), std::move(value), std::move(unit)});
}

const std::string& ContentDir() {
    return ContentSlot();
}

std::string FormatValue(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    // The power of ten of the first digit decides how many decimals make three significant digits.
    // 0.00123 has magnitude -3 and gets 5 decimals; 2347 has magnitude 3, and the clamp turns -1
    // into 0. Zero was returned earlier because its logarithm is not finite.
    int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    int decimals = std::clamp(2 - magnitude, 0, 9);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string out = buf;
    // Zeros are trimmed only behind a decimal point; otherwise 2300 would shrink to 23.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    // A tiny negative value such as -1e-12 rounds to zero at 9 decimals and is trimmed to "-0".
    return out == "-0" ? "0" : out;
}

int Main(int argc, char** argv) {
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--content") {
            if (i + 1 >= argc) {
                std::cerr << "--content needs a folder\n";
                return 2;
            }
            ContentSlot() = argv[++i];
        } else if (arg.starts_with("--content=")) {
            ContentSlot() = std::string(arg.substr(std::string_view("--content=").size()));
        } else {
            args.push_back(argv[i]);
        }
    }
    // The count is taken before the null terminator is added, as argc does not include argv's
    // closing null. Initialize lowers it as it removes the flags it knows, and whatever is left
    // besides the program name is bad usage.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    Results results;
    // Colour is used only on a terminal, so output sent to a file or pipe has no escape codes in
    // it.
    CapturingReporter reporter(results, ::isatty(STDOUT_FILENO)
                                            ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    for (const TargetSpec& t : Targets()) {
        results.ClearMissing();
        double value = t.value(results);
        // Tested before the comparison: a missing benchmark yields NaN, which would otherwise be
        // printed as a missed target and leave the status unchanged.
        if (!results.Missing().empty()) {
            std::cout << "target " << t.name << " - " << t.op << ' ' << FormatValue(t.limit)
                      << " NOT RUN: " << MissingList(results.Missing()) << '\n';
            status = 1;
            continue;
        }
        if (t.op != "<=" && t.op != ">=") {
            std::cerr << "target " << t.name << ": unknown comparison \"" << t.op << "\"\n";
            status = 2;
            continue;
        }
        // NaN meets no limit.
        bool met = t.op == "<=" ? value <= t.limit : value >= t.limit;
        std::cout << "target " << t.name << ' ' << FormatValue(value) << ' ' << t.op << ' '
                  << FormatValue(t.limit) << (met ? "" : " MISSED") << '\n';
    }
    for (const FigureSpec& f : Figures()) {
        results.ClearMissing();
        double value = f.value(results);
        if (!results.Missing().empty()) {
            // Only targets decide the exit status.
            std::cout << "figure " << f.name << " - " << f.unit
                      << " NOT RUN: " << MissingList(results.Missing()) << '\n';
            continue;
        }
        std::cout << "figure " << f.name << ' ' << FormatValue(value) << ' ' << f.unit << '\n';
    }
    std::cout.flush();
    return status;
}

}  // namespace kelp::bench

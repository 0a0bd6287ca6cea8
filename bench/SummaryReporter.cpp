/*
 * Passes runs on to the console reporter, keeps one time per benchmark name, and turns those times
 * into closing tables. ReportRuns fills the result map and the order list as runs finish; Finalize
 * then reads both to print the floors and check the targets. Benchmarks are paired by name alone,
 * so a floor with no usable result shows as a dash and a reference without one as not measured.
 */
#include "SummaryReporter.h"

#include <unistd.h>

#include <cstdio>

namespace qm::bench {
namespace {

constexpr const char* kFloorSuffix = "/floor";

// The name must be longer than the suffix, which keeps the subtraction from wrapping and makes a
// bare "/floor" count as a job.
bool IsFloor(const std::string& name) {
    const std::string suffix = kFloorSuffix;
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Milliseconds with enough digits for both a 2 us and a 2 s job.
std::string Ms(double seconds) {
    char text[32];
    const double ms = seconds * 1e3;
    // 2 us gives 0.0020 ms and 2 s gives 2000 ms.
    std::snprintf(text, sizeof text, ms < 1 ? "%.4f ms" : ms < 100 ? "%.2f ms" : "%.0f ms", ms);
    return text;
}

}  // namespace

// Not tabular: the jobs and their floors carry different counters, and a
// tabular table repeats its header at every change.
SummaryReporter::SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // With repetitions the median stands for the run; otherwise the one run.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
        Result result;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is units
        // per second: 5 ms becomes 5 / 1e3 = 0.005 s. Jobs registered with different units can
        // then be divided by each other.
        result.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto strings = run.counters.find("strings");
        if (strings != run.counters.end()) result.strings = strings->second.value;
        // The function name leaves out what the library appends, such as "/real_time", so it
        // equals the name given at registration.
        const std::string& name = run.run_name.function_name;
        // The map sorts by name, so this list keeps the order of first report. The check must
        // precede the assignment below, which creates the key.
        if (!results_.count(name)) order_.push_back(name);
        results_[name] = result;
    }
}

const SummaryReporter::Result* SummaryReporter::Find(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
}

void SummaryReporter::PrintFloors() const {
    std::printf("\n%-36s %12s %12s %9s\n", "Job", "Time", "Floor", "x floor");
    for (const std::string& name : order_) {
        if (IsFloor(name)) continue;
        // Never null here, since ReportRuns stores a result for each name it puts in order_.
        const Result* job = Find(name);
        const Result* floor = Find(name + kFloorSuffix);
        if (floor && floor->seconds > 0)
            std::printf("%-36s %12s %12s %8.1fx\n", name.c_str(), Ms(job->seconds).c_str(),
                        Ms(floor->seconds).c_str(), job->seconds / floor->seconds);
        else
            std::printf("%-36s %12s %12s %9s\n", name.c_str(), Ms(job->seconds).c_str(), "-", "-");
        if (job->strings > 0)
            std::printf("%-36s %12.0f strings, %.1f ns per string\n", "", job->strings,
                        job->seconds * 1e9 / job->strings);
    }
}

void SummaryReporter::PrintTargets() const {
    std::printf("\nTargets\n");
    for (const Target& t : targets_) {
        const Result* job = Find(t.job);
        const Result* reference = Find(t.reference);
        char line[160];
        std::snprintf(line, sizeof line, "%s within %gx %s", t.job.c_str(), t.limit,
                      t.what.c_str());
        if (!job) continue;  // left out by a filter
        if (!reference || reference->seconds <= 0) {
            std::printf("  %-64s %s not measured\n", line, t.reference.c_str());
            continue;
        }
        // A ratio exactly at the limit is met.
        const double ratio = job->seconds / reference->seconds;
        std::printf("  %-64s %7.2fx  %s\n", line, ratio, ratio <= t.limit ? "met" : "MISSED");
    }
    for (const GrowthTarget& g : growth_) {
        const Result* small = Find(g.small);
        const Result* large = Find(g.large);
        char line[160];
        std::snprintf(line, sizeof line, "%s over %s", g.large.c_str(), g.small.c_str());
        if (!large) continue;
        if (!small || small->seconds <= 0 || small->strings <= 0) {
            std::printf("  %-64s %s not measured\n", line, g.small.c_str());
            continue;
        }
        // With 2.00x the strings, 1.90x the time is met and 2.10x is missed.
        const double timeRatio = large->seconds / small->seconds;
        const double stringRatio = large->strings / small->strings;
        std::printf("  %-64s %7.2fx  time for %.2fx the strings  %s\n", line, timeRatio,
                    stringRatio, timeRatio <= stringRatio ? "met" : "MISSED");
    }
}

void SummaryReporter::Finalize() {
    // The base class finishes its own output before the summary follows.
    ConsoleReporter::Finalize();
    PrintFloors();
    PrintTargets();
    std::fflush(stdout);
}

}  // namespace qm::bench

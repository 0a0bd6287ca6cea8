#pragma once
// Prints Google Benchmark's table, then each job beside its floor ("X/floor"
// is the floor of job "X") and whether the targets were met.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qm::bench {

// job's time within limit times reference's time.
struct Target {
    std::string job;
    std::string reference;
    double limit;
    std::string what;  // "its floor", "its fill", ...
};

// Double the strings, at most double the time: the larger listing's time
// over the smaller's within the ratio of their string counts.
struct GrowthTarget {
    std::string small;
    std::string large;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter();

    void AddTarget(Target target) { targets_.push_back(std::move(target)); }
    void AddGrowthTarget(GrowthTarget target) { growth_.push_back(std::move(target)); }

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Result {
        double seconds = 0;  // real time per iteration
        double strings = 0;  // the "strings" counter, when set
    };
    const Result* Find(const std::string& name) const;
    void PrintFloors() const;
    void PrintTargets() const;

    std::map<std::string, Result> results_;
    std::vector<std::string> order_;
    std::vector<Target> targets_;
    std::vector<GrowthTarget> growth_;
};

}  // namespace qm::bench

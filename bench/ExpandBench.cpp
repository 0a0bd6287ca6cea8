// Expand ROM on a fresh copy of the 3 MB image each iteration. It reads
// nothing, so its floor is writing the same megabyte of filler through a
// plain buffered append stream; copying the image is left out of both.

#include <cstdio>
#include <filesystem>
#include <vector>

#include "BenchContext.h"
#include "actions/edit/Expand.h"

namespace qm::bench {
namespace {

void FreshCopy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

void Expand(benchmark::State& state, const std::string& source, const std::string& copy) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy(source, copy);
        auto image = OpenImage(copy);
        state.ResumeTiming();
        ExpandResult result = ExpandImage(*image);
        state.PauseTiming();
        if (result.kind != ExpandResult::Kind::Expanded)
            state.SkipWithError(result.message.c_str());
        image.reset();
        state.ResumeTiming();
    }
}

void ExpandFloor(benchmark::State& state, const std::string& source, const std::string& copy) {
    const int64_t added = int64_t{kExpandedImageLimit} + 1 - std::filesystem::file_size(source);
    std::vector<unsigned char> filler(static_cast<size_t>(added > 0 ? added : 0), 0);
    for (size_t i = 255; i < filler.size(); i += 256) filler[i] = 0x02;
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopy(source, copy);
        state.ResumeTiming();
        std::FILE* out = std::fopen(copy.c_str(), "ab");
        std::fwrite(filler.data(), 1, filler.size(), out);
        std::fclose(out);
    }
    state.counters["bytes"] = static_cast<double>(filler.size());
}

}  // namespace

void RegisterExpandBenchmarks(const BenchContext& context) {
    const std::string source = context.images.Get("realistic").path;
    const std::string copy = (context.images.Folder() / "expand-copy.smc").string();
    Add(context, "Expand/realistic",
        [source, copy](benchmark::State& s) { Expand(s, source, copy); });
    Add(context, "Expand/realistic/floor",
        [source, copy](benchmark::State& s) { ExpandFloor(s, source, copy); });
}

}  // namespace qm::bench

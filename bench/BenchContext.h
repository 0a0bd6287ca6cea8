#pragma once
// What every group of benchmarks registers against.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "BenchImages.h"
#include "SummaryReporter.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"

namespace qm::bench {

struct BenchContext {
    const BenchImages& images;
    SummaryReporter& reporter;
    bool smoke;  // a handful of iterations, to prove the harness still runs
};

// One listing of one of the images.
struct ListingCase {
    const char* image;  // a BenchImages name
    ListingMode mode;
};

// Registers a benchmark measured in real time; smoke runs do two iterations.
benchmark::internal::Benchmark* Add(const BenchContext& context, const std::string& name,
                                    std::function<void(benchmark::State&)> body);

// Opens an image for update as the window does; exits with a message on failure.
std::unique_ptr<RomImage> OpenImage(const std::string& path);

const char* ListingName(ListingMode mode);                         // "pointer", "raw", "expanded"
std::string FillName(const std::string& image, ListingMode mode);  // "Fill/realistic/raw"

void RegisterListingBenchmarks(const BenchContext& context);
void RegisterScriptBenchmarks(const BenchContext& context);
void RegisterEntryBenchmarks(const BenchContext& context);
void RegisterWholeListingBenchmarks(const BenchContext& context);
void RegisterExpandBenchmarks(const BenchContext& context);
void RegisterPatchBenchmarks(const BenchContext& context);
void RegisterCliBenchmarks(const BenchContext& context);
void RegisterTranslateBenchmarks(const BenchContext& context);
void RegisterHistoryBenchmarks(const BenchContext& context);
void RegisterWholeImportBenchmarks(const BenchContext& context);
// quillmark-bench --read-script FILE, run by the benchmark of its peak memory.
int ReadScriptOnly(const char* path);

}  // namespace qm::bench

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
void RegisterPreviewBenchmarks(const BenchContext& context);
// For the peaks of memory: quillmark-bench --read-script FILE reads a
// script file as an import does (0 when it was read); quillmark-bench
// --peak OUT PROGRAM ARGS... (or OUT --read-script FILE) runs it in a
// process of its own and writes its peak resident bytes to OUT.
int ReadScriptOnly(const char* path);
int PeakRun(int argc, char** argv);  // argv: OUT, then what to run

}  // namespace qm::bench

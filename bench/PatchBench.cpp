// Create Patch and Apply Patch on a 3 MB pair in memory (the realistic
// image and a copy with every seventh raw string rewritten and a block
// moved), and the checksum of the 4 MB image read from its file.
//
// The floor of making a patch is one pass over both images, adding up their
// bytes; of applying one, a pass over the image, the patch and a copy of the
// image (what its three checksums cover); of the checksum, the plain
// buffered read of the whole file.

#include <algorithm>
#include <filesystem>

#include "BenchContext.h"
#include "Floor.h"
#include "actions/edit/Checksum.h"
#include "actions/patch/Patch.h"
#include "tools/ImageBuilder.h"

namespace qm::bench {
namespace {

struct Pair {
    std::vector<uint8_t> original;
    std::vector<uint8_t> modified;
    size_t changed = 0;  // bytes that differ
};

const Pair& ThePair() {
    static const Pair pair = [] {
        Pair p;
        build::ImageFacts facts;
        p.original = build::BuildImage({}, &facts);
        p.modified = p.original;
        for (size_t i = 0; i < facts.rawStrings.size(); i += 7) {
            const build::PlacedString& s = facts.rawStrings[i];
            for (int32_t k = 0; k + 1 < s.size; ++k)
                p.modified[s.offset + k] = static_cast<uint8_t>(0x51 + (i * 3 + k * 5) % 26);
        }
        std::copy_n(p.original.begin() + 0x200000, 0x800, p.modified.begin() + 0x2C0000);
        for (size_t i = 0; i < p.original.size(); ++i) p.changed += p.original[i] != p.modified[i];
        return p;
    }();
    return pair;
}

void CreateJob(benchmark::State& state, PatchFormat format) {
    const Pair& pair = ThePair();
    size_t bytes = 0;
    for (auto _ : state) {
        PatchResult made = CreatePatch(pair.original, pair.modified, format);
        if (!made.ok) state.SkipWithError(made.message.c_str());
        bytes = made.bytes.size();
        benchmark::DoNotOptimize(made.bytes.data());
    }
    state.counters["patch bytes"] = static_cast<double>(bytes);
    state.counters["changed bytes"] = static_cast<double>(pair.changed);
}

// A plain pass adding up every byte, as the file floors do after reading.
uint64_t AddUp(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

void CreateFloor(benchmark::State& state) {
    const Pair& pair = ThePair();
    for (auto _ : state) benchmark::DoNotOptimize(AddUp(pair.original) + AddUp(pair.modified));
}

void ApplyJob(benchmark::State& state) {
    const Pair& pair = ThePair();
    const PatchResult made = CreatePatch(pair.original, pair.modified, PatchFormat::Bps);
    for (auto _ : state) {
        PatchResult applied = ApplyPatch(pair.original, made.bytes);
        if (!applied.ok) state.SkipWithError(applied.message.c_str());
        benchmark::DoNotOptimize(applied.bytes.data());
    }
}

void ApplyFloor(benchmark::State& state) {
    const Pair& pair = ThePair();
    const PatchResult made = CreatePatch(pair.original, pair.modified, PatchFormat::Bps);
    for (auto _ : state) {
        std::vector<uint8_t> out(pair.original);
        benchmark::DoNotOptimize(AddUp(pair.original) + AddUp(made.bytes) + AddUp(out));
    }
}

// Each iteration reads the file afresh, as quillmark-cli does.
void ChecksumJob(benchmark::State& state, const std::string& path) {
    auto image = OpenImage(path);
    for (auto _ : state) {
        image->Invalidate();
        ChecksumResult r = CheckChecksum(*image);
        if (!r.ok) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r.expected.checksum);
    }
}

void ChecksumFloor(benchmark::State& state, const std::string& path) {
    FloorReader reader(path);
    const ByteRange whole{0, static_cast<int64_t>(std::filesystem::file_size(path))};
    for (auto _ : state) benchmark::DoNotOptimize(reader.Pass(whole));
}

}  // namespace

void RegisterPatchBenchmarks(const BenchContext& context) {
    for (PatchFormat format : {PatchFormat::Bps, PatchFormat::Ips}) {
        const std::string name =
            std::string("CreatePatch/") + PatchFormatName(format) + "/realistic";
        Add(context, name, [format](benchmark::State& s) { CreateJob(s, format); });
        Add(context, name + "/floor", CreateFloor);
        context.reporter.AddTarget({name, name + "/floor", 5, "its floor"});
    }
    const std::string apply = "ApplyPatch/bps/realistic";
    Add(context, apply, ApplyJob);
    Add(context, apply + "/floor", ApplyFloor);
    context.reporter.AddTarget({apply, apply + "/floor", 2, "its floor"});

    const std::string path = context.images.Get("expanded").path;
    const std::string checksum = "Checksum/expanded";
    Add(context, checksum, [path](benchmark::State& s) { ChecksumJob(s, path); });
    Add(context, checksum + "/floor", [path](benchmark::State& s) { ChecksumFloor(s, path); });
    context.reporter.AddTarget({checksum, checksum + "/floor", 2, "its floor"});
}

}  // namespace qm::bench

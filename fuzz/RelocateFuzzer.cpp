// Relocation planning on damaged expanded images: a plan puts the text in
// free blocks of the expanded area that the image holds as free, and
// carrying it out writes the text there and changes nothing but it and the
// addresses the plan repoints; a refused or failed relocation leaves the
// image as it was.
//
// Input: a flags byte (bit 0: compressed; bit 1: the string at an address
// of the input's choosing rather than a listed one), two bytes choosing the
// listed string or making the address, a byte n, then n patches of the
// image (three bytes of file offset, a length byte, the bytes), then the
// text (to the first zero byte, at most 3999 bytes).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "actions/fit/FreeSpace.h"
#include "actions/fit/References.h"
#include "actions/fit/Relocate.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

namespace {

struct Base {
    std::vector<uint8_t> bytes;
    qm::build::ImageFacts facts;
};

const Base& Expanded() {
    static const Base base = [] {
        Base made;
        qm::build::ImageOptions options;
        options.expanded = true;
        made.bytes = qm::build::BuildImage(options, &made.facts);
        return made;
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    static fuzz::ScratchImage scratch;
    if (size < 4) return 0;
    const Base& base = Expanded();
    const bool compress = data[0] & 1;
    const uint32_t choice = data[1] | data[2] << 8;
    int32_t pointer = 0;
    if (data[0] & 2)
        pointer = static_cast<int32_t>(0xC00000u | choice << 6 | (data[0] >> 2));
    else
        pointer = base.facts.listedPointers[choice % base.facts.listedPointers.size()];

    std::vector<uint8_t> before = base.bytes;
    size_t at = 4;
    for (int n = data[3]; n > 0 && at + 4 <= size; --n) {
        const size_t offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % before.size();
        const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        const size_t kept = std::min(length, before.size() - offset);
        std::memcpy(before.data() + offset, data + at + 4, kept);
        at += 4 + length;
    }
    const size_t rest = at < size ? size - at : 0;
    const char* start = reinterpret_cast<const char*>(data + std::min(at, size));
    const std::string text(start, strnlen(start, std::min<size_t>(rest, kEditTextSize - 1)));

    scratch.Reset(static_cast<int64_t>(before.size()));
    scratch.Put(0, before.data(), before.size());
    auto image = scratch.Open();
    std::unique_ptr<CompressionDictionary> compression;
    if (compress) {
        const Dictionary words = LoadDictionary(*image);
        compression = std::make_unique<CompressionDictionary>(words.words);
    }
    const RelocationPlan plan =
        PlanRelocation(*image, SnesAddress(pointer), text.c_str(), compression.get());
    if (!plan.ok) {
        FUZZ_CHECK(!plan.message.empty());
        image.reset();
        FUZZ_CHECK(scratch.Read(0, before.size()) == std::string(before.begin(), before.end()));
        return 0;
    }
    FUZZ_CHECK(plan.byteCount == static_cast<int32_t>(plan.bytes.size()) && plan.byteCount > 0);
    FUZZ_CHECK(plan.fileOffset.value() == SnesToFileOffset(plan.destination));
    FUZZ_CHECK(plan.fileOffset.value() >= kFreeAreaFirst &&
               plan.fileOffset.value() + plan.byteCount <= kFreeAreaEnd);
    // Every block the text takes was free in the image as it was.
    const FreeSpace space = FindFreeSpace(*image, ScanReferences(*image));
    for (int32_t block = (plan.fileOffset.value() - kFreeAreaFirst) / kFreeBlockSize;
         block <= (plan.fileOffset.value() + plan.byteCount - 1 - kFreeAreaFirst) / kFreeBlockSize;
         ++block)
        FUZZ_CHECK(space.free[static_cast<size_t>(block)]);

    const RelocationResult done = Relocate(*image, plan);
    image.reset();
    const std::string after = scratch.Read(0, before.size());
    if (!done.ok) {
        if (done.restored) FUZZ_CHECK(after == std::string(before.begin(), before.end()));
        return 0;
    }
    // Only the text and the repointed addresses changed.
    std::vector<bool> may(before.size(), false);
    for (int32_t i = 0; i < plan.byteCount; ++i)
        may[static_cast<size_t>(plan.fileOffset.value() + i)] = true;
    for (const std::vector<Reference>* list : {&plan.records, &plan.codes})
        for (const Reference& r : *list)
            for (int32_t i = 0; i < 4; ++i)
                if (static_cast<size_t>(r.addressOffset.value() + i) < may.size())
                    may[static_cast<size_t>(r.addressOffset.value() + i)] = true;
    for (size_t i = 0; i < before.size(); ++i)
        if (!may[i]) FUZZ_CHECK(static_cast<uint8_t>(after[i]) == before[i]);
    FUZZ_CHECK(after.compare(static_cast<size_t>(plan.fileOffset.value()), plan.bytes.size(),
                             std::string(plan.bytes.begin(), plan.bytes.end())) == 0);
    return 0;
}

// Applying an IPS patch: any patch to any source either makes a target or is
// refused with a reason and no bytes; and the patch the program makes of a
// source and a target makes exactly that target.
//
// Input: two bytes of the source's length (little-endian), the source, then
// the patch (which, taken as a target, is also made a patch of).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ScratchImage.h"
#include "actions/patch/PatchFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    if (size < 2) return 0;
    const size_t sourceSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const std::vector<uint8_t> source(data + 2, data + 2 + sourceSize);
    const std::vector<uint8_t> patch(data + 2 + sourceSize, data + size);

    std::vector<uint8_t> target{1};
    std::string error;
    if (!ApplyIps(ViewOf(source), ViewOf(patch), &target, &error)) {
        FUZZ_CHECK(target.empty());
        FUZZ_CHECK(!error.empty());
    }

    std::vector<uint8_t> made;
    FUZZ_CHECK(CreateIps(ViewOf(source), ViewOf(patch), &made, &error));
    std::vector<uint8_t> back;
    FUZZ_CHECK(ApplyIps(ViewOf(source), ViewOf(made), &back, &error));
    FUZZ_CHECK(back == patch);
    return 0;
}

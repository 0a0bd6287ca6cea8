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

    const Valued<std::vector<uint8_t>> target = ApplyIps(ViewOf(source), ViewOf(patch));
    if (!target.ok) {
        FUZZ_CHECK(target.value.empty());
        FUZZ_CHECK(!target.message.empty());
    }

    const Valued<std::vector<uint8_t>> made = CreateIps(ViewOf(source), ViewOf(patch));
    FUZZ_CHECK(made.ok);
    const Valued<std::vector<uint8_t>> back = ApplyIps(ViewOf(source), ViewOf(made.value));
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(back.value == patch);
    return 0;
}

// Reading a translator's PO file through libgettextpo: any bytes either give
// a script whose identifiers are each there once, or are refused with a
// message naming the file, and nothing of a refused file is kept.
//
// Input: the file's bytes.

#include <cstdint>
#include <string>

#include "ScratchImage.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptPo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qm::fuzz::ScratchImage file;  // any file will do: the reader takes a path
    file.Reset(static_cast<int64_t>(size));
    file.Put(0, data, size);
    const qm::ScriptRead read = qm::ReadPo(file.Path());
    const qm::Script& script = read.value;
    if (read.ok) {
        FUZZ_CHECK(qm::FindRepeatedId(script).ok);
        // The listing the identifiers name, or why none: never a crash.
        const qm::ListingModeResult listing = qm::ListingModeOfScript(script);
        FUZZ_CHECK(listing.ok || !listing.message.empty());
    } else {
        FUZZ_CHECK(script.empty());
        FUZZ_CHECK(read.message.find(file.Path()) != std::string::npos);
    }
    return 0;
}

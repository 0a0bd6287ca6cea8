// Reading a translator's CSV file through libcsv: any text either gives a
// script whose identifiers are each there once, which written out again
// reads back the same, or is refused with a message and nothing kept.
//
// Input: the file's text.

#include <cstdint>
#include <string>
#include <string_view>

#include "ScratchImage.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptCsv.h"

namespace {

std::string Texts(const qm::Script& script) {
    std::string all;
    for (const qm::ScriptEntry& e : script)
        all += e.id + '\x01' + e.original + '\x01' + e.translation + '\x02';
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qm::Valued<qm::Script> parsed = qm::ParseCsv(text);
    const qm::Script& script = parsed.value;
    if (!parsed.ok) {
        FUZZ_CHECK(script.empty());
        FUZZ_CHECK(!parsed.message.empty());
        return 0;
    }
    FUZZ_CHECK(qm::FindRepeatedId(script).ok);
    // The listing the identifiers name, or why none: never a crash.
    const qm::ListingModeResult listing = qm::ListingModeOfScript(script);
    FUZZ_CHECK(listing.ok || !listing.message.empty());
    // What the program writes of it, it reads back as it was.
    const qm::Valued<qm::Script> again = qm::ParseCsv(qm::FormatCsv(script));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(Texts(again.value) == Texts(script));
    return 0;
}

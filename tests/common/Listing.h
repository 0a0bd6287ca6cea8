#pragma once
// A listing built straight from the index, for tests below the actions.

#include <cstdint>

#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/Decoder.h"

namespace qm::test {

// BuildEntryTable into table; returns the count, which tests compare.
inline int32_t BuildTable(const RomImage& image, const Dictionary& dictionary,
                          InterpreterLogState& log, ListingMode mode, EntryTableData& table) {
    BuildEntryTable(image, dictionary, log, mode, table);
    return table.count();
}

}  // namespace qm::test

#pragma once
// One open image and what the editor knows of it: its dictionary, the table
// of the strings listed, and the interpreter's log state, which every decode
// leaves and the next one carries on from. The window and quillmark-cli each
// hold one; two sessions never share anything, so two images can be open at
// once (an edited image beside its original).

#include <cstdint>
#include <memory>
#include <utility>

#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/CharTable.h"
#include "text/Decoder.h"

namespace qm {

class Session {
public:
    explicit Session(std::unique_ptr<RomImage> opened = nullptr) : image(std::move(opened)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // DecodeString on this session's image, dictionary, log state and
    // character table, as the listing, the edit box and the scripts show it.
    int Decode(int32_t offset, char* out, bool codes, bool log, int32_t& size,
               bool* cut = nullptr) {
        return DecodeString(*image, TextDictionary, Log, offset, out, codes, log, size, cut,
                            Table.get());
    }
    // The same without the table, for the views that show the bytes' own
    // meaning (Details' pages and the interpreter's log).
    int DecodeUntabled(int32_t offset, char* out, bool codes, bool log, int32_t& size) {
        return DecodeString(*image, TextDictionary, Log, offset, out, codes, log, size);
    }

    std::unique_ptr<RomImage> image;         // null while no image is open
    Dictionary TextDictionary;               // loaded by each fill
    EntryTableData EntryTable;               // the listing, rebuilt by each fill
    InterpreterLogState Log;                 // InterpreterLog, FirstLogItem, PrevCodeKnown
    std::shared_ptr<const CharTable> Table;  // the translation's letters; null: the built-in ones
};

}  // namespace qm

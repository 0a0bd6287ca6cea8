/*
 * Builds the text of the details pages for one entry and the open ROM, each page as a single
 * string. The entry pages look the entry up anew on each call, and a missing session, entry or
 * image gives placeholder values or an empty page, not an error. DetailsDecode works on the
 * session itself and reports the size of the entry.
 */
#include "actions/listing/Details.h"

#include "actions/Format.h"
#include "actions/listing/Listing.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/Hex.h"

namespace qm {

namespace {

// Falls back to a default entry, so the pages need no null checks.
TextEntry EntryOrZero(const DetailsInput& in) {
    const TextEntry* entry = in.session ? EntryAt(*in.session, in.entryIndex) : nullptr;
    return entry ? *entry : TextEntry{};
}

const RomImage* ImageOf(const DetailsInput& in) {
    return in.session ? in.session->image.get() : nullptr;
}

// %X takes an unsigned value; a negative one prints in two's complement, -1 as FFFFFFFF.
unsigned Hex(int32_t value) { return static_cast<unsigned>(value); }

}  // namespace

int32_t DetailsDecode(Session& session, int index) {
    const TextEntry* entry = EntryAt(session, index);
    if (!entry) {
        session.Log.sink.Clear();
        return 0;
    }
    // The decoded text is dropped on return; only the size is handed back.
    char scratch[kEditTextSize];
    int32_t size = 0;
    session.DecodeUntabled(SnesToFileOffset(entry->pointer), scratch, false, true, size);
    return size;
}

std::string MiscTextAttributesPage(const DetailsInput& in) {
    const TextEntry entry = EntryOrZero(in);
    std::string page;
    // The index counts from 0 and the page from 1, so index 0 of 50 shows as 1/50.
    page += Format("Text Attributes:\n\nLine:                  %d/%d\n", in.entryIndex + 1,
                   in.session ? in.session->EntryTable.count() : 0);
    page += Format("Hex Address:     $%X\n", Hex(SnesToFileOffset(entry.pointer)));
    page += Format("SNES Address:  $%X\n", Hex(entry.pointer.value()));
    page += Format("Size:                   %d\n", in.size);
    return page;
}

std::string MiscPointerTablePage(const DetailsInput& in) {
    const TextEntry entry = EntryOrZero(in);
    std::string page = "Text Pointer Table Attributes:\n\n";
    // Offset 0 stands for a pointer whose place in the table is not known.
    if (entry.location != FileOffset(0)) {
        page += Format("Location:        $%X\n", Hex(entry.location.value()));
        page += Format("Sprite #:          %d\n", entry.sprite);
        page += Format("Movement #:  %d\n", entry.movement);
    } else {
        page += "Indeterminate";
    }
    return page;
}

std::string InterpreterPage(const Session& session) {
    return std::string(session.Log.InterpreterLog);
}

std::string RawDataPage(const DetailsInput& in) {
    std::string page;
    const RomImage* image = ImageOf(in);
    // Turning away sizes below 1 also protects the reserve below, where a negative size would
    // become a huge unsigned one.
    if (!image || !image->IsOpen() || in.size <= 0) return page;
    const TextEntry entry = EntryOrZero(in);
    ImageReader reader(*image, SnesToFileOffset(entry.pointer));
    // Two digits and a space for each byte: 16 bytes take 48 characters.
    page.reserve(static_cast<size_t>(in.size) * 3);
    for (int32_t i = 0; i < in.size; ++i) {
        // Past the end of the file a byte reads as 0xFF, as everywhere else.
        const int b = reader.Get();
        const unsigned byte = b < 0 ? 0xFF : static_cast<unsigned>(b);
        page += HexDigit(byte >> 4);
        page += HexDigit(byte);
        page += ' ';
    }
    return page;
}

std::string RomInfoPage(const DetailsInput& in) {
    std::string page = "ROM Info:\n\n";
    const RomImage* image = ImageOf(in);
    // Without an open image the page still appears, with the Unknown type and 0 bytes.
    const bool open = image && image->IsOpen();
    page += "File Name:    " + in.fileName + "\n";
    page += std::string("ROM Type:  ") +
            RomTypeName(open ? IdentifyRom(*image) : RomType::Unknown) + "\n";
    page += Format("File size:       %ld bytes", open ? RomFileSize(*image) : 0L);
    return page;
}

}  // namespace qm

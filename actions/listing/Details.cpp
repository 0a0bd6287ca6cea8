#include "actions/listing/Details.h"

#include <cstdio>

#include "actions/listing/Listing.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/Hex.h"

namespace qm {

namespace {

// Each line is formatted on its own; the page grows as long as it needs.
template <typename... Args>
void AppendLine(std::string& page, const char* format, Args... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line) {
        page.append(line, static_cast<size_t>(n));
        return;
    }
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, args...);
    page.append(longer.data(), static_cast<size_t>(n));
}

TextEntry EntryOrZero(const DetailsInput& in) {
    const TextEntry* entry = in.session ? EntryAt(*in.session, in.entryIndex) : nullptr;
    return entry ? *entry : TextEntry{};
}

const RomImage* ImageOf(const DetailsInput& in) {
    return in.session ? in.session->image.get() : nullptr;
}

unsigned Hex(int32_t value) { return static_cast<unsigned>(value); }

}  // namespace

int32_t DetailsDecode(Session& session, int index) {
    const TextEntry* entry = EntryAt(session, index);
    if (!entry) {
        session.Log.sink.Clear();
        return 0;
    }
    char scratch[kEditTextSize];
    int32_t size = 0;
    session.DecodeUntabled(SnesToFileOffset(entry->pointer), scratch, false, true, size);
    return size;
}

std::string MiscTextAttributesPage(const DetailsInput& in) {
    const TextEntry entry = EntryOrZero(in);
    std::string page;
    AppendLine(page, "Text Attributes:\n\nLine:                  %d/%d\n", in.entryIndex + 1,
               in.session ? in.session->EntryTable.count() : 0);
    AppendLine(page, "Hex Address:     $%X\n", Hex(SnesToFileOffset(entry.pointer)));
    AppendLine(page, "SNES Address:  $%X\n", Hex(entry.pointer));
    AppendLine(page, "Size:                   %d\n", in.size);
    return page;
}

std::string MiscPointerTablePage(const DetailsInput& in) {
    const TextEntry entry = EntryOrZero(in);
    std::string page = "Text Pointer Table Attributes:\n\n";
    if (entry.location != 0) {
        AppendLine(page, "Location:        $%X\n", Hex(entry.location));
        AppendLine(page, "Sprite #:          %d\n", entry.sprite);
        AppendLine(page, "Movement #:  %d\n", entry.movement);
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
    if (!image || !image->IsOpen() || in.size <= 0) return page;
    const TextEntry entry = EntryOrZero(in);
    ImageReader reader(*image, SnesToFileOffset(entry.pointer));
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
    const bool open = image && image->IsOpen();
    page += "File Name:    " + in.fileName + "\n";
    page += std::string("ROM Type:  ") +
            RomTypeName(open ? IdentifyRom(*image) : RomType::Unknown) + "\n";
    AppendLine(page, "File size:       %ld bytes", open ? RomFileSize(*image) : 0L);
    return page;
}

}  // namespace qm

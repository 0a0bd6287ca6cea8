#pragma once
// The four pages of the Details window, composed as text.

#include <cstdint>
#include <string>

#include "actions/Session.h"

namespace qm {

struct DetailsInput {
    Session* session = nullptr;  // its image, listing and log; null or without image: none
    std::string fileName;
    int32_t entryIndex = 0;
    int32_t size = 0;
};

// The decode the Details command makes before the window opens (codes off,
// log on): leaves the session's InterpreterLog; returns the string size.
int32_t DetailsDecode(Session& session, int index);

std::string MiscTextAttributesPage(const DetailsInput& in);  // "Text Attributes:\n\n..."
std::string MiscPointerTablePage(
    const DetailsInput& in);                          // "Text Pointer Table Attributes:\n\n..."
std::string InterpreterPage(const Session& session);  // its InterpreterLog as it stands
std::string RawDataPage(const DetailsInput& in);      // "78 99 02 "
std::string RomInfoPage(const DetailsInput& in);      // "ROM Info:\n\n..."

}  // namespace qm

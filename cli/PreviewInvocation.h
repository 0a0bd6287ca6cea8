#pragma once
// The parsed options of preview, fit-check and font (cli/PreviewCommands.h).

#include <cstdint>
#include <string>

#include "index/EntryTable.h"
#include "rom/GameData.h"

namespace qm::cli {

struct PreviewInvocation {
    enum class Kind { Preview, FitCheck, Font };
    Kind kind = Kind::Preview;
    std::string image;
    int32_t index = 0;  // preview's INDEX
    ListingMode listingMode = ListingMode::PointerTable;
    int window = game::kDialogueWindow;                     // --window ID
    int placeholderWidth = game::kDefaultPlaceholderWidth;  // --placeholder N
    bool hasTable = false;
    std::string table;   // --table FILE
    std::string output;  // preview --output FILE.png
    bool json = false;
    game::FontId font = game::FontId::Main;  // font's FONT
    bool exportFont = false;                 // font --export DIR, else --import DIR
    std::string folder;
    bool backup = false;  // font --import --backup
};

}  // namespace qm::cli

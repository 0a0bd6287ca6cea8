#pragma once
// Making translations fit, in the window: Compress with Dictionary, Relocate to
// Free Space and Find References, on the core's actions.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/Decoder.h"

class EditorHost;

namespace qm {
class CompressionDictionary;
struct Reference;
struct TextEntry;
}  // namespace qm

class FitCommands {
public:
    explicit FitCommands(EditorHost& host);
    ~FitCommands();
    FitCommands(const FitCommands&) = delete;
    FitCommands& operator=(const FitCommands&) = delete;

    void Relocate();           // Edit > Relocate to Free Space
    void FindReferences();     // Tools > Find References
    void ToggleCompression();  // Options > Compress with Dictionary

    // The open image's dictionary as the compressor reads it while the
    // option is on; null while it is off or no image is open.
    const qm::CompressionDictionary* Compression();
    // "Current Size: %d (compressed)", or "Current Size: Unknown".
    std::string CurrentSizeLabel(const std::string& editText);
    // Relocate's enabled state and the option's check mark, for what is shown now.
    void UpdateCommands();
    bool CanRelocate() const;
    // The image was written or its listing filled again: the references
    // known are forgotten, and found again when a row asks.
    void ForgetReferences();

private:
    // Shows the string that holds a reference, switching listing if needed.
    void ShowHolder(const qm::Reference& ref);
    // Whether a record, or a code outside the string, reaches entry's start.
    bool StartReached(const qm::TextEntry& entry) const;

    EditorHost& Host;
    bool CompressOn = false;
    // Built once per loaded dictionary: a fill reloads it, and another
    // image's may differ.
    std::unique_ptr<qm::CompressionDictionary> Compressor;
    std::unique_ptr<qm::Dictionary> CompressorWords;
    // Finding references scans every string, too slow for each row shown:
    // one scan serves until the next write or fill. By target.
    mutable std::vector<qm::Reference> KnownReferences;
    mutable bool ReferencesKnown = false;
};

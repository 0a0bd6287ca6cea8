/*
 * Moves an edited string to free space in the expanded area and repoints what led to its start.
 * Plan does the checking and writes nothing: it encodes the text, sorts the references into those
 * to repoint and those to leave, and picks a destination. Relocate then compares the image with
 * the plan and makes the writes through one WriteTransaction, rolling back if one fails. For a
 * series of moves, a RelocationScan can stand in for fresh scans, provided Relocated is called
 * after each successful move.
 */
#include "actions/fit/Relocate.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "actions/Format.h"
#include "actions/edit/Apply.h"
#include "actions/fit/FreeSpace.h"
#include "actions/history/WriteTransaction.h"
#include "rom/Positions.h"
#include "text/Encoder.h"
#include "text/Showable.h"
#include "text/StringWalk.h"

namespace qm {

const char* const kRelocateCaption = "Relocate to Free Space";
const char* const kNothingPointsMessage =
    "Nothing points to the start of this string, so a moved copy would never be shown.";

std::string NoFreeSpaceMessage(int32_t bytes) {
    return "No free space of " + std::to_string(bytes) + " bytes is left in the expanded area.";
}

namespace {

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Takes the plan by value, so whatever was worked out before the refusal, such as the old size or
// the encoded bytes, still reaches the caller.
RelocationPlan Refused(RelocationPlan plan, std::string message, const char* caption) {
    plan.ok = false;
    plan.message = std::move(message);
    plan.caption = caption;
    return plan;
}

// Low byte first, the order in which ReadAddress reads it: $C51234 becomes 34 12 C5 00.
void PutAddress(uint8_t* out, SnesAddress address) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(address.value()) >> (8 * i));
}

std::vector<uint8_t> ReadBytes(const RomImage& image, int64_t offset, size_t count) {
    std::vector<uint8_t> bytes(count);
    ImageReader reader(image, offset);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(reader.Get());
    return bytes;
}

// One write of a relocation: what goes there and what was there before.
struct Change {
    int64_t offset;
    std::vector<uint8_t> after;
    std::vector<uint8_t> before;
};

// Lists every write the plan asks for: the text at its destination, and the new address in each
// reference to repoint. before stays empty until Relocate reads it. Plan and Relocate both build
// the list here, so the writes checked for overlap are the writes made.
std::vector<Change> Changes(const RelocationPlan& plan) {
    std::vector<Change> changes;
    changes.push_back({plan.fileOffset.value(), plan.bytes, {}});
    uint8_t address[4];
    PutAddress(address, plan.destination);
    for (const auto* list : {&plan.records, &plan.codes})
        for (const Reference& ref : *list)
            changes.push_back({ref.addressOffset.value(), {address, address + 4}, {}});
    // Overlap compares neighbours only and depends on this order.
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.offset < b.offset; });
    return changes;
}

bool Overlap(const std::vector<Change>& sorted) {
    // Changes that merely touch are fine: four bytes at 100 and the next change at 104 pass, while
    // one at 103 overlaps. In sorted order, if no neighbours overlap, no other pair does.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].offset <
            sorted[i - 1].offset + static_cast<int64_t>(sorted[i - 1].after.size()))
            return true;
    return false;
}

std::string Describe(const Reference& ref) {
    if (ref.kind == Reference::Kind::Record)
        return Format("record at 0x%X to $%X", static_cast<unsigned>(ref.offset.value()),
                      static_cast<unsigned>(ref.target.value()));
    return Format("code at 0x%X %s to $%X", static_cast<unsigned>(ref.offset.value()),
                  ref.group.c_str(), static_cast<unsigned>(ref.target.value()));
}

}  // namespace

// Only references to the very start qualify; one into the middle would need a matching spot in the
// new text, which may differ.
bool Repointable(const Reference& ref, SnesAddress pointer, int32_t size) {
    if (ref.target != pointer) return false;
    // A code inside the old string stays with its bytes.
    const int64_t start = SnesToFileOffset(pointer);
    // For a string of 0x20 bytes at file offset 0x1000, a code at 0x101F stays as it is and one at
    // 0x1020 is repointed. A record is repointed wherever it lies.
    const int64_t at = ref.offset.value();
    return ref.kind == Reference::Kind::Record || at < start || at >= start + size;
}

namespace {

// What a plan needs to know of the image's references and free space, from
// a fresh scan or from a RelocationScan.
struct Surroundings {
    std::function<std::vector<Reference>(SnesAddress pointer, int32_t size)> into;
    std::function<std::optional<FileOffset>(int32_t bytes, int64_t avoidFirst, int64_t avoidEnd)>
        firstRun;
};

RelocationPlan Plan(const RomImage& image, SnesAddress oldPointer, const char* text,
                    const CompressionDictionary* compression, const CharTable* table,
                    const Surroundings& around) {
    RelocationPlan plan;
    plan.oldPointer = oldPointer;
    if (!text) text = "";
    // The text is checked before anything is looked up, so a text that cannot be written is
    // refused without a scan of the image.
    if (!BracketsBalance(text))
        return Refused(std::move(plan), kBracketErrorMessage, kPreWriteErrorCaption);
    // With compression, the dictionary's own table replaces the one passed in.
    if (compression) table = compression->Table();
    if (Result writable = CheckWritableText(text, table); !writable.ok)
        return Refused(std::move(plan), std::move(writable.message), kPreWriteErrorCaption);

    const long fileSize = image.Size();
    if (!IsExpanded(fileSize))
        return Refused(std::move(plan),
                       Format("Relocating needs an expanded image of at least 0x%X bytes; this "
                              "image has 0x%lX. Expand it first.",
                              kExpandedImageLimit, fileSize),
                       kRelocateCaption);
    const std::optional<FileOffset> oldAt = ImageLayout{fileSize}.ToFile(oldPointer);
    if (!oldAt)
        return Refused(std::move(plan),
                       Format("The string at $%X lies outside the image.",
                              static_cast<unsigned>(oldPointer.value())),
                       kRelocateCaption);

    const int64_t oldOffset = oldAt->value();
    int32_t count = 0;
    if (compression)
        EncodeCompressedText(*compression, text, plan.bytes, count);
    else
        EncodeText(text, plan.bytes, count, table);
    plan.byteCount = count;
    if (count == 0)
        return Refused(std::move(plan), "The text encodes to no bytes; there is nothing to write.",
                       kPreWriteErrorCaption);

    // The old size is measured in the image and not taken from the new text; it decides which
    // references count as inside and which bytes the destination must avoid.
    plan.oldSize = WalkString(image, static_cast<int32_t>(oldOffset));
    // References to the middle of the old string and codes inside it go to left; they are not
    // written, only listed in the final message.
    for (const Reference& ref : around.into(oldPointer, plan.oldSize)) {
        if (!Repointable(ref, oldPointer, plan.oldSize))
            plan.left.push_back(ref);
        else if (ref.kind == Reference::Kind::Record)
            plan.records.push_back(ref);
        else
            plan.codes.push_back(ref);
    }
    // The game and the listing would go on reading the old string.
    if (plan.records.empty() && plan.codes.empty())
        return Refused(std::move(plan), kNothingPointsMessage, kRelocateCaption);

    // The old string keeps its bytes, even where it lies in filler.
    const std::optional<FileOffset> destination =
        around.firstRun(count, oldOffset, oldOffset + plan.oldSize);
    // A destination is of use only if it has an SNES address to put into the references; without
    // one the plan is refused as if no space were left.
    const std::optional<SnesAddress> address =
        destination ? ImageLayout{fileSize}.ToSnes(*destination) : std::nullopt;
    if (!address) return Refused(std::move(plan), NoFreeSpaceMessage(count), kRelocateCaption);
    plan.fileOffset = *destination;
    plan.destination = *address;

    // Needs fileOffset and destination, which are set just above, since the list includes the text
    // itself and the address to write.
    if (Overlap(Changes(plan)))
        return Refused(std::move(plan),
                       "Two of the references to repoint share bytes, so repointing one would "
                       "spoil the other. Nothing was written.",
                       kRelocateCaption);
    plan.ok = true;
    plan.caption = kRelocateCaption;
    return plan;
}

}  // namespace

RelocationPlan PlanRelocation(const RomImage& image, SnesAddress oldPointer, const char* text,
                              const CompressionDictionary* compression, const CharTable* table) {
    // One relocation: a scan of its own, and no index to build.
    std::vector<Reference> refs;
    // A flag and not a test for an empty list, because a scan that finds nothing is a valid result
    // and need not be repeated.
    bool scanned = false;
    const auto scan = [&] {
        if (!scanned) refs = ScanReferences(image);
        scanned = true;
    };
    Surroundings around;
    around.into = [&](SnesAddress pointer, int32_t size) {
        scan();
        return ReferencesInto(refs, pointer, size);
    };
    // Runs only once a reference worth repointing has been found, so the free area is not examined
    // for a plan refused earlier. It uses the same scan as into.
    around.firstRun = [&](int32_t bytes, int64_t avoidFirst, int64_t avoidEnd) {
        scan();
        return FindFreeSpace(image, refs).FirstRun(bytes, avoidFirst, avoidEnd);
    };
    return Plan(image, oldPointer, text, compression, table, around);
}

RelocationPlan PlanRelocation(const RomImage& image, const RelocationScan& scan,
                              SnesAddress oldPointer, const char* text,
                              const CompressionDictionary* compression, const CharTable* table) {
    // Answers from the kept scan, which must describe the image as it is now; after an earlier
    // move, that means Relocated has already been called.
    Surroundings around;
    around.into = [&](SnesAddress pointer, int32_t size) {
        return scan.references.Into(pointer, size);
    };
    around.firstRun = [&](int32_t bytes, int64_t avoidFirst, int64_t avoidEnd) {
        return scan.freeSpace.FirstRun(bytes, avoidFirst, avoidEnd);
    };
    return Plan(image, oldPointer, text, compression, table, around);
}

// To be called once the plan's bytes are in the image, because both the index and the free list
// read the image again.
void RelocationScan::Relocated(const RomImage& image, const RelocationPlan& plan) {
    std::vector<std::pair<int64_t, int64_t>> writes{
        {plan.fileOffset.value(), static_cast<int64_t>(plan.bytes.size())}};
    for (const auto* list : {&plan.records, &plan.codes})
        for (const Reference& ref : *list) writes.emplace_back(ref.addressOffset.value(), 4);
    // All writes go into the index before the free list hears of any, since the list asks the
    // index whether a block is pointed into. Interleaving them would judge blocks by references
    // not yet re-read.
    for (const auto& [offset, count] : writes) references.Changed(image, offset, count);
    const std::vector<SnesAddress> moved = references.TakeMovedTargets();
    // The moved targets need only one pass, so they go with the first write. A target's block that
    // a later write touches is checked again with that write.
    for (size_t i = 0; i < writes.size(); ++i)
        freeSpace.Changed(image, references, writes[i].first, writes[i].second,
                          i == 0 ? moved : std::vector<SnesAddress>{});
}

std::string RelocationQuestion(const RelocationPlan& plan, int line) {
    return Format("Write line %d at $%X and repoint %zu pointer-table records and %zu codes?", line,
                  static_cast<unsigned>(plan.destination.value()), plan.records.size(),
                  plan.codes.size());
}

RelocationResult Relocate(RomImage& image, const RelocationPlan& plan) {
    RelocationResult result;
    result.plan = plan;
    result.caption = plan.caption.empty() ? kRelocateCaption : plan.caption;
    if (!plan.ok) {
        result.message = plan.message;
        return result;
    }

    // Nothing else may have written there since the plan was made.
    std::vector<Change> changes = Changes(plan);
    uint8_t oldAddress[4];
    PutAddress(oldAddress, plan.oldPointer);
    // Holds only if the image is still expanded, the destination still has the filler pattern and
    // each reference still holds the old address.
    bool asPlanned = IsExpanded(image.Size());
    for (Change& change : changes) {
        change.before = ReadBytes(image, change.offset, change.after.size());
        // The offset is enough to tell the text from the addresses, because a plan in which two
        // changes share bytes was refused.
        if (change.offset == plan.fileOffset.value()) {
            for (size_t i = 0; i < change.before.size(); ++i) {
                // Marks the last byte of each block, where the filler has 0x02: offset 0x3002FF
                // lies 0xFF past the area's start, and 0xFF % 256 is 255. Only the bytes about to
                // be written are compared, so a text of 10 bytes checks 10 zeros.
                const bool last =
                    (change.offset + static_cast<int64_t>(i) - kFreeAreaFirst) % kFreeBlockSize ==
                    kFreeBlockSize - 1;
                asPlanned = asPlanned && change.before[i] == (last ? 0x02 : 0x00);
            }
        } else {
            asPlanned =
                asPlanned && std::equal(change.before.begin(), change.before.end(), oldAddress);
        }
    }
    if (!asPlanned) {
        result.message =
            "The image changed since the relocation was worked out. Nothing was written.";
        return result;
    }

    WriteTransaction transaction(image);
    std::vector<ByteRange> ranges;
    ranges.reserve(changes.size());
    // All ranges are handed over before the first write, so a refusal by Cover returns with none
    // of the changes written and needs no rollback.
    for (const Change& c : changes) ranges.push_back({c.offset, c.after.size()});
    if (const Result covered = transaction.Cover(ranges); !covered.ok) {
        result.caption = kWriteErrorCaption;
        result.message = "The text could not be relocated.\n" + covered.message;
        return result;
    }
    Result written = Result::Done();
    // Stops at the first failure and keeps its result in written, whose message is reported below.
    for (const Change& c : changes)
        if (!(written = transaction.Write(c.offset, c.after)).ok) break;
    if (written.ok) {
        result.ok = true;
        result.message =
            Format("The text was moved to $%X (file offset 0x%X), %d bytes.\n",
                   static_cast<unsigned>(plan.destination.value()),
                   static_cast<unsigned>(plan.fileOffset.value()), plan.byteCount) +
            "Repointed " +
            Counted(plan.records.size(), "pointer-table record", "pointer-table records") +
            " and " + Counted(plan.codes.size(), "code", "codes") + ".";
        // These still point into the old string, whose bytes were not overwritten by the text, so
        // they are reported as left and not as an error.
        if (!plan.left.empty()) {
            result.message += "\nLeft as they are, pointing into the old string:";
            for (const Reference& ref : plan.left) result.message += "\n  " + Describe(ref);
        }
        return result;
    }

    // The write that failed took its own bytes back; the transaction puts
    // back the ones before it.
    const Result rolledBack = transaction.RollBack();
    // restored tells the caller whether the rollback succeeded; ok stays unset either way, because
    // the move did not happen.
    result.restored = rolledBack.ok;
    result.caption = kWriteErrorCaption;
    result.message = "The text could not be relocated.\n" + written.message;
    result.message += result.restored
                          ? "\nEvery byte already changed was put back; the image is as it was."
                          : "\nSome bytes could not be put back: " + rolledBack.message;
    return result;
}

RelocationResult RelocateString(RomImage& image, SnesAddress oldPointer, const char* text,
                                const CompressionDictionary* compression, const CharTable* table) {
    // A refused plan needs no check here: Relocate returns its message and caption without
    // touching the image.
    return Relocate(image, PlanRelocation(image, oldPointer, text, compression, table));
}

}  // namespace qm

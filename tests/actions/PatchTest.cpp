// Create Patch and Apply Patch: patches made from generated image pairs give
// the modified image back, through the program's applier and through the
// readers in PatchReaders.h; damaged patches and unfit images are refused.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "PatchReaders.h"
#include "actions/patch/Patch.h"
#include "tools/ImageBuilder.h"

namespace qm {
// Makes BPS and IPS patches from pairs of images, applies them, and compares the result byte for
// byte with the image the patch was made from. The pairs come from a table of changes to a
// generated base image, and each one runs with both formats and both header settings. A second
// reader decodes the same patch and shows which actions or records it uses. Further tables spoil
// patches or images and expect a refusal with its reason and no bytes. Seeded random damage and
// images around the 16 MiB limit complete the checks.
void PrintTo(PatchFormat format, std::ostream* os) { *os << PatchFormatName(format); }
void PrintTo(CopierHeader header, std::ostream* os) {
    *os << (header == CopierHeader::With ? "with header" : "without header");
}
}  // namespace qm

namespace qm::test {
namespace {

constexpr size_t kHeader = 0x200;
constexpr size_t kEof = 0x454F46;  // an IPS record offset that reads "EOF"

// "" when equal, else where they first differ.
std::string Difference(const Bytes& got, const Bytes& want) {
    // The common part is compared before the sizes, so a changed byte is reported even when the
    // lengths differ too. Returning a short text keeps a failing check from printing two images of
    // several megabytes.
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i]) return "first difference at " + std::to_string(i);
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    return "";
}

// Bytes with no pattern to copy, no byte like its neighbour and no 0xFF
// (the builder's padding).
Bytes Varied(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        // The remainder by 255 is 0 to 254, so 0xFF can't come up. A byte equal to its left
        // neighbour is moved up by one, with 254 going round to 0, which keeps it different and
        // still below 0xFF.
        uint8_t b = static_cast<uint8_t>((x >> 16) % 255);
        if (i > 0 && b == bytes[i - 1]) b = static_cast<uint8_t>((b + 1) % 255);
        bytes[i] = b;
    }
    return bytes;
}

void Put(Bytes& image, size_t at, const Bytes& bytes) {
    // Overwrites in place and never grows the image, so at + bytes.size() must not pass its end.
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

// The generated 3 MB image, and one of 5 MB that reaches past kEof (its
// last megabyte is the builder's 0xFF padding).
const Bytes& Base(bool large, build::ImageFacts* facts = nullptr) {
    // Built once, on the first call, and shared by the tests; callers copy an image before they
    // change it. smallFacts must be declared before small, whose initializer fills it.
    static build::ImageFacts smallFacts;
    static const Bytes small = build::BuildImage({}, &smallFacts);
    static const Bytes big = [] {
        build::ImageOptions options;
        options.expanded = true;
        options.padTo = 0x500200;
        return build::BuildImage(options);
    }();
    // These facts describe the small image even when large is true.
    if (facts) *facts = smallFacts;
    return large ? big : small;
}

// Changes the image; at is the file offset where the described image
// starts (after the copier header, or 0 when the patch keeps it).
using Modify = std::function<void(Bytes& image, size_t at)>;

// Single bits, so that a case can ask for several at once: kRle | kFullRecord is 3. The copy bits
// are looked at only for BPS, the other two only for IPS.
enum Want : unsigned { kNothing = 0, kRle = 1, kFullRecord = 2, kSourceCopy = 4, kTargetCopy = 8 };

struct PairCase {
    const char* name;
    bool large;
    Modify modify;
    size_t bpsLimit;  // the patch is at most this long
    size_t ipsLimit;
    unsigned wants = kNothing;
};

// The cases at kEof need the large image, as offset 0x454F46 (4,542,278) lies beyond a 3 MB one.
// In the last case a full record of 0xFFFF bytes from kEof - 0xFFFF ends right before kEof, so the
// 10 bytes left over would start a record exactly there; the patch has to divide them some other
// way.
const PairCase kPairs[] = {
    {"Identical", false, [](Bytes&, size_t) {}, 40, 8},
    {"StringsEdited", false,
     [](Bytes& image, size_t) {
         build::ImageFacts facts;
         Base(false, &facts);
         // Every seventh string is rewritten with bytes from 0x51 to 0x6A; string 7 starts with
         // 0x51 + 7 = 0x58. The loop stops one short of s.size, so the last byte of each string
         // stays.
         for (size_t i = 0; i < facts.rawStrings.size(); i += 7) {
             const build::PlacedString& s = facts.rawStrings[i];
             for (int32_t k = 0; k + 1 < s.size; ++k)
                 image[s.offset + k] = static_cast<uint8_t>(0x51 + (i + k) % 26);
         }
     },
     8000, 50000},
    {"StringMoved", false,
     [](Bytes& image, size_t) {
         // The copy must be taken before the fill wipes the old place. A BPS patch can fetch these
         // 300 bytes from the source, which its limit of 100 demands; IPS has to carry them, hence
         // 700.
         const Bytes moved(image.begin() + 0x200000, image.begin() + 0x200000 + 300);
         std::fill_n(image.begin() + 0x200000, 300, 0);
         Put(image, 0x280000, moved);
     },
     100, 700, kSourceCopy},
    {"Expanded", false,
     [](Bytes& image, size_t) {
         const size_t from = image.size();
         image.resize(0x400200, 0);
         // Each added block of 256 bytes is 255 zeros and a 02. BPS can repeat the first block by
         // copying from the target. IPS needs a run record (8 bytes) and a one-byte record (6
         // bytes) for each: for 1 MiB, 4096 * 14 = 57,344 bytes, under the 64 KiB limit.
         for (size_t at = from + 255; at < image.size(); at += 256) image[at] = 0x02;
     },
     200, 64 * 1024, kRle | kTargetCopy},
    {"Truncated", false, [](Bytes& image, size_t) { image.resize(0x280200); }, 40, 12},
    {"LongRuns", false,
     [](Bytes& image, size_t at) {
         // 70,000 is more than a record's two-byte size can hold, so the data needs at least two
         // records, such as 65,535 + 4,465. The run of 0x5A below is as long, but costs only a few
         // bytes as run records.
         Put(image, at + 0x100000, Varied(70000, 3));
         std::fill_n(image.begin() + at + 0x200000, 70000, 0x5A);
     },
     70200, 70200, kRle | kFullRecord},
    {"HeaderDiffers", false,
     [](Bytes& image, size_t) {
         // Written at the start of the file whatever at is, so the patch describes this change
         // only when it includes the header.
         std::fill_n(image.begin(), 16, 0xA5);
         Put(image, 0x150000, Varied(10, 9));
     },
     80, 64},
    {"ChangeAtEofOffset", true, [](Bytes& image, size_t at) { image[at + kEof] ^= 0x5A; }, 40, 24},
    {"RunAtEofOffset", true,
     [](Bytes& image, size_t at) { std::fill_n(image.begin() + at + kEof, 100, 0x3C); }, 60, 40,
     kRle},
    {"FullRecordEndsBeforeEofOffset", true,
     [](Bytes& image, size_t at) { Put(image, at + kEof - 0xFFFF, Varied(0xFFFF + 10, 5)); },
     0xFFFF + 100, 0xFFFF + 100, kFullRecord},
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

using PairParam = std::tuple<PairCase, PatchFormat, CopierHeader>;

class PatchPair : public ::testing::TestWithParam<PairParam> {};

TEST_P(PatchPair, AppliesBackToTheModifiedImage) {
    const auto& [c, format, header] = GetParam();
    const Bytes& original = Base(c.large);
    // With the header, the patch counts offsets from the first byte of the file; without it, from
    // byte 0x200.
    const size_t at = header == CopierHeader::With ? 0 : kHeader;
    Bytes modified = original;
    c.modify(modified, at);

    const PatchResult made = CreatePatch(original, modified, format, header);
    ASSERT_TRUE(made.ok) << made.message;
    EXPECT_LE(made.bytes.size(), format == PatchFormat::Bps ? c.bpsLimit : c.ipsLimit);

    // The program's applier gives back the whole file; without the header
    // in the patch, the image keeps its own.
    Bytes expected = modified;
    // A header changed by the case isn't in such a patch, so the result must carry the original's
    // header.
    if (header == CopierHeader::Without) std::copy_n(original.begin(), kHeader, expected.begin());
    const PatchResult applied = ApplyPatch(original, made.bytes, header);
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(Difference(applied.bytes, expected), "");

    // The independent reader works on the images as the patch describes them.
    const Bytes source(original.begin() + at, original.end());
    // Both images are cut at the same place, so the reader's offsets agree with those stored in
    // the patch.
    const Bytes target(modified.begin() + at, modified.end());
    if (format == PatchFormat::Bps) {
        const BpsRead r = ReadBps(source, made.bytes);
        EXPECT_EQ(Difference(r.target, target), "");
        EXPECT_TRUE(r.sizesMatch);
        EXPECT_TRUE(r.sourceCrcMatches);
        EXPECT_TRUE(r.targetCrcMatches);
        EXPECT_TRUE(r.patchCrcMatches);
        // The right image alone doesn't prove that copying was used, since literal bytes would
        // give it too; the action counts do.
        if (c.wants & kSourceCopy) {
            EXPECT_GT(r.actions[2], 0);
        }
        if (c.wants & kTargetCopy) {
            EXPECT_GT(r.actions[3], 0);
        }
    } else {
        const IpsRead r = ReadIps(source, made.bytes);
        EXPECT_EQ(Difference(r.target, target), "");
        // The size after the end marker is expected only when the image shrinks, not when it grows
        // or keeps its length.
        EXPECT_EQ(r.truncated, target.size() < source.size());
        bool rle = false, full = false;
        for (const IpsRecord& record : r.records) {
            // A reader takes this offset for the end marker and would drop the record and
            // everything after it.
            EXPECT_NE(record.offset, kEof);
            EXPECT_GT(record.size, 0u) << "at " << record.offset;
            rle |= record.rle;
            // Run records of this size count as well, so either kind satisfies kFullRecord.
            full |= record.size == 0xFFFF;
        }
        if (c.wants & kRle) {
            EXPECT_TRUE(rle);
        }
        if (c.wants & kFullRecord) {
            EXPECT_TRUE(full);
        }
    }
}

std::string PairName(const ::testing::TestParamInfo<PairParam>& info) {
    const auto& [c, format, header] = info.param;
    // The suffix keeps names unique: each pair occurs twice for each format, and GoogleTest
    // refuses duplicate test names.
    return std::string(c.name) + "_" + PatchFormatName(format) +
           (header == CopierHeader::With ? "_KeepHeader" : "");
}

INSTANTIATE_TEST_SUITE_P(Pairs, PatchPair,
                         ::testing::Combine(::testing::ValuesIn(kPairs),
                                            ::testing::Values(PatchFormat::Bps, PatchFormat::Ips),
                                            ::testing::Values(CopierHeader::Without,
                                                              CopierHeader::With)),
                         PairName);

TEST(Patch, BpsMadeWithTheHeaderAppliesToTheWholeFileByItself) {
    const Bytes& original = Base(false);
    Bytes modified = original;
    std::fill_n(modified.begin(), 8, 0x11);
    Put(modified, 0x123456, Varied(64, 1));
    const PatchResult made = CreatePatch(original, modified, PatchFormat::Bps, CopierHeader::With);
    ASSERT_TRUE(made.ok) << made.message;
    // No header setting is passed here, yet the eight changed header bytes must come back. BPS
    // stores its source size, which tells the whole file from one without its 0x200 header bytes.
    const PatchResult applied = ApplyPatch(original, made.bytes);
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(Difference(applied.bytes, modified), "");
}

// --- Damaged BPS patches and unfit images ---

// Two small images and the patch between them; each case spoils one thing.
struct BpsDamage {
    const char* name;
    std::function<void(Bytes& image, Bytes& patch)> spoil;
    const char* says;  // part of the refusal
};
void PrintTo(const BpsDamage& c, std::ostream* os) { *os << c.name; }

// The sizes are passed apart from the images so that a case can state a false one. The number 0
// after them is the metadata length. The zero put last only reserves room for the patch checksum,
// which RefixPatchCrc then computes over all that precedes it; with a good checksum the applier
// gets as far as the actions.
Bytes HandMadeBps(uint64_t sourceSize, uint64_t targetSize, const Bytes& actions,
                  const Bytes& source, const Bytes& target) {
    Bytes patch{'B', 'P', 'S', '1'};
    PutBpsNumber(patch, sourceSize);
    PutBpsNumber(patch, targetSize);
    PutBpsNumber(patch, 0);
    patch.insert(patch.end(), actions.begin(), actions.end());
    PutLe32(patch, ReferenceCrc32(source.data(), source.size()));
    PutLe32(patch, ReferenceCrc32(target.data(), target.size()));
    PutLe32(patch, 0);
    RefixPatchCrc(patch);
    return patch;
}

Bytes Action(int kind, uint64_t length) {
    Bytes bytes;
    // The low two bits hold the kind and the rest length - 1, so length must be at least 1.
    // Action(1, 8) is 7 * 4 + 1 = 29, stored as the single byte 0x9D.
    PutBpsNumber(bytes, (length - 1) << 2 | kind);
    return bytes;
}

const BpsDamage kDamages[] = {
    {"BodyByteChanged", [](Bytes&, Bytes& p) { p[p.size() / 2] ^= 0x01; },
     "checksum does not match its contents"},
    {"PatchChecksumChanged", [](Bytes&, Bytes& p) { p.back() ^= 0x80; },
     "checksum does not match its contents"},
    {"CutShort", [](Bytes&, Bytes& p) { p.resize(p.size() - 5); }, "damaged"},
    {"NotAPatch", [](Bytes&, Bytes& p) { p[0] = 'X'; }, "neither a BPS nor an IPS patch"},
    {"OtherImage", [](Bytes& image, Bytes&) { image[0x1000] ^= 0x01; }, "for a different image"},
    {"ShorterImage", [](Bytes& image, Bytes&) { image.pop_back(); }, "for a different image"},
    {"SourceChecksumChanged",
     [](Bytes&, Bytes& p) {
         // The footer is 12 bytes: source checksum at size - 12, target at size - 8, patch at size
         // - 4. The patch checksum is made good again, or the refusal would name that one instead.
         p[p.size() - 12] ^= 0x01;
         RefixPatchCrc(p);
     },
     "for a different image"},
    {"TargetChecksumChanged",
     [](Bytes&, Bytes& p) {
         // Size - 7 is the second byte of the target checksum, so the actions still run and only
         // the finished image fails to match.
         p[p.size() - 7] ^= 0x10;
         RefixPatchCrc(p);
     },
     "does not have the checksum the patch gives"},
    {"ReadsPastItsEnd",
     [](Bytes& image, Bytes& p) {
         // Eight literal bytes for a target declared as 4. All eight are present in the patch, so
         // the target's size is the only limit crossed.
         Bytes actions = Action(1, 8);
         actions.resize(actions.size() + 8, 0x41);
         p = HandMadeBps(image.size(), 4, actions, image, Bytes(4, 0x41));
     },
     "past the end of its image"},
    {"TargetCopyBeforeAnythingIsWritten",
     [](Bytes& image, Bytes& p) {
         Bytes actions = Action(3, 4);
         // Offset 0 leaves the copy position at 0, where the still empty target has no byte to
         // read.
         PutBpsNumber(actions, 0);
         p = HandMadeBps(image.size(), 4, actions, image, Bytes(4, 0));
     },
     "not written yet"},
    {"SourceCopyOutsideTheSource",
     [](Bytes& image, Bytes& p) {
         Bytes actions = Action(2, 4);
         // The lowest bit is the sign, so the shifted size means a move forward by image.size(),
         // to the first position past the source.
         PutBpsNumber(actions, static_cast<uint64_t>(image.size()) << 1);
         p = HandMadeBps(image.size(), 4, actions, image, Bytes(4, 0));
     },
     "outside the source"},
    {"EndsEarly",
     [](Bytes& image, Bytes& p) {
         // Reads 4 of the 10 bytes promised and then has no more actions.
         p = HandMadeBps(image.size(), 10, Action(0, 4), image, Bytes(10, 0));
     },
     "ends before its image is complete"},
    {"HugeTarget",
     [](Bytes& image, Bytes& p) {
         // Declares 2^40 bytes with no actions at all; the expected message is about the size, so
         // it must be judged before the lack of actions is noticed.
         p = HandMadeBps(image.size(), uint64_t{1} << 40, {}, image, {});
     },
     "more than this program handles"},
};

class BpsDamaged : public ::testing::TestWithParam<BpsDamage> {};

TEST_P(BpsDamaged, IsRefusedWithItsReason) {
    const BpsDamage& c = GetParam();
    Bytes image = Varied(0x4000, 1);
    Bytes modified = image;
    Put(modified, 0x800, Varied(100, 77));
    modified.resize(0x5000, 0x22);
    // The images have no copier header, so With is passed to describe them from byte 0.
    PatchResult made = CreatePatch(image, modified, PatchFormat::Bps, CopierHeader::With);
    ASSERT_TRUE(made.ok);
    // Spoiling comes after the patch is made; an image changed earlier would simply become the
    // patch's proper source.
    c.spoil(image, made.bytes);
    const PatchResult applied = ApplyPatch(image, made.bytes, CopierHeader::With);
    EXPECT_FALSE(applied.ok);
    // A refusal must not hand out a half-built image.
    EXPECT_TRUE(applied.bytes.empty());
    EXPECT_NE(applied.message.find(c.says), std::string::npos) << applied.message;
    EXPECT_EQ(applied.caption, kPatchErrorCaption);
}

INSTANTIATE_TEST_SUITE_P(Cases, BpsDamaged, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<BpsDamage>& info) {
                             return std::string(info.param.name);
                         });

struct IpsDamage {
    const char* name;
    Bytes patch;
    const char* says;
};
void PrintTo(const IpsDamage& c, std::ostream* os) { *os << c.name; }

// After PATCH come a three-byte offset and a two-byte size, high byte first. RecordCutOff promises
// 9 bytes and has 1. In RunCutOff size 0 announces a run of 4, but the patch stops before the byte
// to repeat. Two bytes after EOF are too few for the three-byte size that may follow it.
const IpsDamage kIpsDamages[] = {
    {"NoEndMarker",
     {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 0x42},
     "cut off before its end marker"},
    {"RecordCutOff", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 9, 0x42}, "a record is cut off"},
    {"RunCutOff", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 0, 0, 4}, "a record is cut off"},
    {"MoreAfterTheEnd",
     {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 1, 2},
     "more after its end marker"},
    {"TooShort", {'P', 'A', 'T', 'C'}, "neither a BPS nor an IPS patch"},
};

class IpsDamaged : public ::testing::TestWithParam<IpsDamage> {};

TEST_P(IpsDamaged, IsRefusedWithItsReason) {
    const IpsDamage& c = GetParam();
    const PatchResult applied = ApplyPatch(Varied(0x1000, 1), c.patch, CopierHeader::With);
    EXPECT_FALSE(applied.ok);
    EXPECT_TRUE(applied.bytes.empty());
    EXPECT_NE(applied.message.find(c.says), std::string::npos) << applied.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, IpsDamaged, ::testing::ValuesIn(kIpsDamages),
                         [](const ::testing::TestParamInfo<IpsDamage>& info) {
                             return std::string(info.param.name);
                         });

// Patches with bytes changed at random (a BPS patch's own checksum made
// right again, so its actions are read) are refused or applied, never read
// or written past a buffer; the sanitizer build checks the latter.
TEST(Patch, RandomlyDamagedPatchesAreRefusedOrApplied) {
    const Bytes image = Varied(0x3000, 4);
    Bytes modified = image;
    Put(modified, 0x100, Varied(300, 8));
    // A run of zeros, a block copied from elsewhere and a longer end, next to the new bytes above,
    // give the patches varied actions and records to damage. The changed ranges don't overlap.
    std::fill_n(modified.begin() + 0x1000, 600, 0x00);
    std::copy_n(image.begin() + 0x2000, 0x400, modified.begin() + 0x800);
    modified.resize(0x3800, 0x02);
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (PatchFormat format : {PatchFormat::Bps, PatchFormat::Ips}) {
        const PatchResult made = CreatePatch(image, modified, format, CopierHeader::With);
        ASSERT_TRUE(made.ok);
        for (int round = 0; round < 3000; ++round) {
            Bytes patch = made.bytes;
            const int changes = 1 + next() % 4;
            for (int i = 0; i < changes; ++i) {
                // Positions start at 4, which keeps BPS1 whole; in an IPS patch the H of PATCH can
                // still be hit.
                const size_t at = 4 + next() % (patch.size() - 4);
                // The top byte is taken because the low bits of such a generator repeat after
                // short periods.
                patch[at] = static_cast<uint8_t>(next() >> 24);
            }
            // About one round in eight also cuts the patch, to between 4 bytes and one less than
            // its length.
            if (next() % 8 == 0) patch.resize(4 + next() % (patch.size() - 4));
            // Below 8 bytes the checksum's four bytes would overlap the BPS1 mark.
            if (format == PatchFormat::Bps && patch.size() >= 8) RefixPatchCrc(patch);
            const PatchResult applied = ApplyPatch(image, patch, CopierHeader::With);
            if (!applied.ok) {
                EXPECT_FALSE(applied.message.empty());
                EXPECT_TRUE(applied.bytes.empty());
            } else if (format == PatchFormat::Bps) {
                // An accepted BPS patch must give an image with the target checksum stored 8 bytes
                // from its end, even if the damage changed that checksum. IPS has none, so there
                // only a refusal has anything to compare.
                EXPECT_EQ(ReferenceCrc32(applied.bytes.data(), applied.bytes.size()),
                          Le32At(patch, patch.size() - 8));
            }
        }
    }
}

// IPS offsets have three bytes: an image of 16 MiB is the largest it describes.
struct IpsSizeCase {
    const char* name;
    size_t original, modified;  // described sizes, without the header
    bool ok;
};
void PrintTo(const IpsSizeCase& c, std::ostream* os) { *os << c.name; }

const IpsSizeCase kIpsSizes[] = {
    {"Exactly16MiB", 0x1000000, 0x1000000, true},
    {"GrownTo16MiB", 0x400000, 0x1000000, true},
    {"ModifiedPast16MiB", 0x400000, 0x1000001, false},
    {"OriginalPast16MiB", 0x1000001, 0x400000, false},
};

class IpsSize : public ::testing::TestWithParam<IpsSizeCase> {};

TEST_P(IpsSize, ImagesPast16MiBAreRefused) {
    const IpsSizeCase& c = GetParam();
    Bytes original(kHeader + c.original, 0);
    Bytes modified(kHeader + c.modified, 0);
    // In a described image of 0x1000000 bytes this is offset 0xFFFFFF, the highest that three
    // bytes can hold, so the last position is really written.
    modified.back() = 0x77;
    const PatchResult made = CreatePatch(original, modified, PatchFormat::Ips);
    EXPECT_EQ(made.ok, c.ok) << made.message;
    if (!c.ok) {
        EXPECT_NE(made.message.find("past 16 MiB"), std::string::npos) << made.message;
        EXPECT_TRUE(made.bytes.empty());
        return;
    }
    // Only the sizes that fit get this far; a refused pair has no patch to apply.
    const PatchResult applied = ApplyPatch(original, made.bytes);
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(Difference(applied.bytes, modified), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, IpsSize, ::testing::ValuesIn(kIpsSizes),
                         [](const ::testing::TestParamInfo<IpsSizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Patch, ImagesShorterThanTheHeaderAreRefusedWithoutIt) {
    const Bytes tiny(100, 0);
    const Bytes image(0x1000, 0);
    // Each side is short once, so both the original's and the modified image's length must be
    // checked.
    EXPECT_FALSE(CreatePatch(tiny, image, PatchFormat::Bps).ok);
    EXPECT_FALSE(CreatePatch(image, tiny, PatchFormat::Ips).ok);
    // Two equal images give a valid patch, so the refusal below can come only from the 100-byte
    // file it is applied to.
    const PatchResult made = CreatePatch(image, image, PatchFormat::Ips);
    ASSERT_TRUE(made.ok);
    const PatchResult applied = ApplyPatch(tiny, made.bytes);
    EXPECT_FALSE(applied.ok);
    EXPECT_NE(applied.message.find("512-byte copier header"), std::string::npos) << applied.message;
}

}  // namespace
}  // namespace qm::test

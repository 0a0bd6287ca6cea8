// BPS: "BPS1", the source, target and metadata sizes as variable-length
// numbers, the actions, then the CRC32 of the source, the target and the
// patch so far, each little-endian.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "actions/Format.h"
#include "actions/patch/FileBytes.h"
#include "actions/patch/PatchFormats.h"

namespace qm {

uint32_t Crc32(ByteView bytes) {
    uLong crc = crc32_z(0L, Z_NULL, 0);
    if (bytes.size) crc = crc32_z(crc, bytes.data, bytes.size);
    return static_cast<uint32_t>(crc);
}

namespace {

constexpr uint8_t kMagic[4] = {'B', 'P', 'S', '1'};
constexpr size_t kFooterSize = 12;

enum Action : uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

void PutNumber(std::vector<uint8_t>& out, uint64_t n) {
    for (;;) {
        const uint8_t low = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        --n;
    }
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes from a and b agree, up to limit.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (n + 8 <= limit) {
        const uint64_t diff = Load8(a + n) ^ Load8(b + n);
        if (diff) return n + static_cast<size_t>(__builtin_ctzll(diff)) / 8;
        n += 8;
    }
#endif
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// A linear walk over the target. Bytes that still sit where the source had
// them are SourceReads; elsewhere an 8-byte hash finds the same bytes in the
// source (a moved string: SourceCopy) or earlier in the target (a repeated
// block or a run: TargetCopy); what is left goes in as TargetRead.
class BpsEncoder {
public:
    BpsEncoder(ByteView source, ByteView target) : src_(source), tgt_(target) {
        // About one slot per indexed position, within a few MB of tables.
        while (sourceBits_ < 20 && (size_t{1} << sourceBits_) < src_.size / kSourceStep)
            ++sourceBits_;
        while (targetBits_ < 18 && (size_t{1} << targetBits_) < tgt_.size) ++targetBits_;
    }

    std::vector<uint8_t> Run() {
        out_.assign(kMagic, kMagic + 4);
        PutNumber(out_, src_.size);
        PutNumber(out_, tgt_.size);
        PutNumber(out_, 0);  // no metadata
        size_t p = 0;
        while (p < tgt_.size) p = Step(p);
        FlushLiteral(tgt_.size);
        PutLe32(out_, Crc32(src_));
        PutLe32(out_, Crc32(tgt_));
        PutLe32(out_, Crc32(ViewOf(out_)));
        return std::move(out_);
    }

private:
    static constexpr size_t kHashBytes = 8;
    // A copy costs its action and offset numbers; shorter ones save nothing.
    static constexpr size_t kMinCopy = 8;
    // Breaking a pending TargetRead for a SourceRead costs two action bytes.
    static constexpr size_t kMinSourceRead = 4;
    // Long enough to take without looking for a copy.
    static constexpr size_t kSureSourceRead = 32;
    // Every fourth source position is indexed; a match found a few bytes
    // late is extended backwards.
    static constexpr size_t kSourceStep = 4;
    static constexpr uint32_t kNone = UINT32_MAX;

    static uint64_t Hash(const uint8_t* p) { return Load8(p) * 0x9E3779B97F4A7C15ull; }
    size_t SourceSlot(uint64_t hash) const {
        return static_cast<size_t>(hash >> (64 - sourceBits_));
    }
    size_t TargetSlot(uint64_t hash) const {
        return static_cast<size_t>(hash >> (64 - targetBits_));
    }

    void IndexSource() {
        sourceTable_.assign(size_t{1} << sourceBits_, kNone);
        for (size_t s = 0; s + kHashBytes <= src_.size; s += kSourceStep)
            sourceTable_[SourceSlot(Hash(src_.data + s))] = static_cast<uint32_t>(s);
    }

    void IndexTarget(size_t from, size_t to) {
        if (targetTable_.empty()) targetTable_.assign(size_t{1} << targetBits_, kNone);
        to = std::min(to, tgt_.size >= kHashBytes ? tgt_.size - kHashBytes + 1 : 0);
        // The oldest position stays: inside a run of one byte the newest
        // would find only short copies, the oldest a whole repeated block.
        for (size_t t = from; t < to; ++t) {
            uint32_t& slot = targetTable_[TargetSlot(Hash(tgt_.data + t))];
            if (slot == kNone) slot = static_cast<uint32_t>(t);
        }
    }

    void PutAction(Action action, size_t length) {
        PutNumber(out_, (static_cast<uint64_t>(length - 1) << 2) | action);
    }

    void PutOffset(int64_t& base, int64_t to, size_t length) {
        const int64_t delta = to - base;
        PutNumber(out_, delta < 0 ? (static_cast<uint64_t>(-delta) << 1) | 1
                                  : static_cast<uint64_t>(delta) << 1);
        base = to + static_cast<int64_t>(length);
    }

    void FlushLiteral(size_t p) {
        if (p <= literal_) return;
        PutAction(TargetRead, p - literal_);
        out_.insert(out_.end(), tgt_.data + literal_, tgt_.data + p);
        literal_ = p;
    }

    // Encodes what starts at target position p; returns the next position.
    size_t Step(size_t p) {
        const size_t same = p < src_.size ? MatchLength(src_.data + p, tgt_.data + p,
                                                        std::min(src_.size, tgt_.size) - p)
                                          : 0;
        if (same >= kSureSourceRead) return SourceReadAt(p, same);

        Action kind = TargetRead;
        size_t length = same >= kMinSourceRead ? same : 0;
        if (length) kind = SourceRead;
        size_t from = 0;
        if (p + kHashBytes <= tgt_.size) {
            if (sourceTable_.empty() && src_.size >= kHashBytes) IndexSource();
            if (targetTable_.empty()) targetTable_.assign(size_t{1} << targetBits_, kNone);
            const uint64_t h = Hash(tgt_.data + p);
            const uint32_t s = sourceTable_.empty() ? kNone : sourceTable_[SourceSlot(h)];
            if (s != kNone) {
                const size_t n = MatchLength(src_.data + s, tgt_.data + p,
                                             std::min(src_.size - s, tgt_.size - p));
                if (n >= kMinCopy && n > length) {
                    kind = SourceCopy;
                    length = n;
                    from = s;
                }
            }
            const uint32_t t = targetTable_[TargetSlot(h)];
            if (t != kNone) {
                const size_t n = MatchLength(tgt_.data + t, tgt_.data + p, tgt_.size - p);
                if (n >= kMinCopy && n > length) {
                    kind = TargetCopy;
                    length = n;
                    from = t;
                }
            }
        }
        if (kind == TargetRead) {
            IndexTarget(p, p + 1);
            return p + 1;
        }
        if (kind == SourceRead) return SourceReadAt(p, length);

        // Take back bytes of the pending TargetRead that the copy also covers.
        const uint8_t* base = kind == SourceCopy ? src_.data : tgt_.data;
        while (p > literal_ && from > 0 && base[from - 1] == tgt_.data[p - 1]) {
            --p;
            --from;
            ++length;
        }
        FlushLiteral(p);
        PutAction(kind, length);
        if (kind == SourceCopy)
            PutOffset(sourceRelative_, static_cast<int64_t>(from), length);
        else
            PutOffset(targetRelative_, static_cast<int64_t>(from), length);
        IndexTarget(p, p + length);
        literal_ = p + length;
        return literal_;
    }

    size_t SourceReadAt(size_t p, size_t length) {
        FlushLiteral(p);
        PutAction(SourceRead, length);
        literal_ = p + length;
        return literal_;
    }

    ByteView src_, tgt_;
    int sourceBits_ = 10;
    int targetBits_ = 10;
    std::vector<uint8_t> out_;
    size_t literal_ = 0;  // the pending TargetRead starts here
    int64_t sourceRelative_ = 0;
    int64_t targetRelative_ = 0;
    std::vector<uint32_t> sourceTable_;  // hash of 8 bytes -> a source position
    std::vector<uint32_t> targetTable_;  // hash of 8 bytes -> an earlier target position
};

// Reads the patch's numbers with every bound checked.
class PatchReader {
public:
    PatchReader(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) {}
    bool Number(uint64_t* value) {
        uint64_t data = 0, shift = 1;
        for (int i = 0; i < 9; ++i) {  // nine bytes hold more than any size here
            if (at_ == end_) return false;
            const uint8_t x = *at_++;
            data += (x & 0x7F) * shift;
            if (x & 0x80) {
                *value = data;
                return true;
            }
            shift <<= 7;
            data += shift;
        }
        return false;
    }
    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    const uint8_t* Take(size_t count) {
        const uint8_t* at = at_;
        at_ += count;
        return at;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

std::string Hex32(uint32_t v) { return Format("%08X", v); }

}  // namespace

std::vector<uint8_t> CreateBps(ByteView source, ByteView target) {
    return BpsEncoder(source, target).Run();
}

BpsResult ApplyBps(ByteView source, ByteView patch) {
    BpsResult made;
    std::vector<uint8_t>* target = &made.value;
    auto fail = [](BpsFailure why, std::string message) {
        BpsResult failed;
        static_cast<Result&>(failed) = Result::Failed(std::move(message));
        failed.failure = why;
        return failed;
    };
    const std::string damaged = "The patch is damaged: ";
    if (patch.size < sizeof kMagic + 3 + kFooterSize ||
        std::memcmp(patch.data, kMagic, sizeof kMagic) != 0)
        return fail(BpsFailure::Damaged, "This is not a BPS patch.");
    const uint8_t* footer = patch.data + patch.size - kFooterSize;
    if (Crc32({patch.data, patch.size - 4}) != GetLe32(footer + 8))
        return fail(BpsFailure::Damaged, damaged + "its checksum does not match its contents.");

    PatchReader in(patch.data + sizeof kMagic, footer);
    uint64_t sourceSize, targetSize, metadataSize;
    if (!in.Number(&sourceSize) || !in.Number(&targetSize) || !in.Number(&metadataSize) ||
        metadataSize > in.Left())
        return fail(BpsFailure::Damaged, damaged + "its sizes cannot be read.");
    in.Take(static_cast<size_t>(metadataSize));

    const uint32_t sourceCrc = GetLe32(footer);
    const uint32_t actualCrc = Crc32(source);
    if (sourceSize != source.size || sourceCrc != actualCrc)
        return fail(BpsFailure::WrongSource, "This patch is for a different image: it expects " +
                                                 std::to_string(sourceSize) + " bytes with CRC32 " +
                                                 Hex32(sourceCrc) + ", and the image has " +
                                                 std::to_string(source.size) +
                                                 " bytes with CRC32 " + Hex32(actualCrc) + ".");
    if (targetSize > static_cast<uint64_t>(kMaxWholeFileBytes))
        return fail(BpsFailure::Damaged, "The patch makes an image of " +
                                             std::to_string(targetSize) +
                                             " bytes, more than this program handles.");

    target->assign(static_cast<size_t>(targetSize), 0);
    uint8_t* out = target->data();
    size_t done = 0;
    uint64_t sourceRelative = 0, targetRelative = 0;
    // Moves a relative offset by a signed number; false when it leaves [0, limit).
    auto move = [](uint64_t& base, uint64_t number, uint64_t limit) {
        const uint64_t delta = number >> 1;
        if (number & 1) {
            if (delta > base) return false;
            base -= delta;
        } else {
            if (delta >= limit - base) return false;
            base += delta;
        }
        return base < limit;
    };
    while (in.Left() > 0) {
        uint64_t data;
        if (!in.Number(&data)) return fail(BpsFailure::Damaged, damaged + "an action is cut off.");
        const uint64_t length = (data >> 2) + 1;
        if (length > targetSize - done)
            return fail(BpsFailure::Damaged, damaged + "it writes past the end of its image.");
        const size_t n = static_cast<size_t>(length);
        switch (data & 3) {
            case SourceRead:
                if (done + n > source.size)
                    return fail(BpsFailure::Damaged, damaged + "it reads past the source's end.");
                std::memcpy(out + done, source.data + done, n);
                break;
            case TargetRead:
                if (n > in.Left())
                    return fail(BpsFailure::Damaged, damaged + "its data is cut off.");
                std::memcpy(out + done, in.Take(n), n);
                break;
            case SourceCopy: {
                uint64_t number;
                if (!in.Number(&number) || !move(sourceRelative, number, source.size) ||
                    n > source.size - sourceRelative)
                    return fail(BpsFailure::Damaged, damaged + "a copy lies outside the source.");
                std::memcpy(out + done, source.data + sourceRelative, n);
                sourceRelative += n;
                break;
            }
            case TargetCopy: {
                uint64_t number;
                if (!in.Number(&number) || !move(targetRelative, number, done))
                    return fail(BpsFailure::Damaged,
                                damaged + "a copy reads what is not written yet.");
                // Byte by byte: a copy that overlaps its own output repeats it.
                const size_t from = static_cast<size_t>(targetRelative);
                for (size_t i = 0; i < n; ++i) out[done + i] = out[from + i];
                targetRelative += n;
                break;
            }
        }
        done += n;
    }
    if (done != targetSize)
        return fail(BpsFailure::Damaged, damaged + "it ends before its image is complete.");
    if (Crc32(ViewOf(*target)) != GetLe32(footer + 4))
        return fail(BpsFailure::WrongTarget,
                    "The patched image does not have the checksum the patch gives for it.");
    made.ok = true;
    return made;
}

}  // namespace qm

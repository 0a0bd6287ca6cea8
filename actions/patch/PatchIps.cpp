// IPS: "PATCH", records of a 3-byte offset, a 2-byte size and the bytes
// (size 0: a run, with a 2-byte length and the value), "EOF", and the
// target's size after it when the target is shorter than the source. All
// numbers are big-endian.

#include <algorithm>
#include <cstring>

#include "actions/patch/PatchFormats.h"

namespace qm {
namespace {

constexpr uint8_t kMagic[5] = {'P', 'A', 'T', 'C', 'H'};
constexpr uint8_t kEof[3] = {'E', 'O', 'F'};
// Unchanged bytes between two changes that cost less than a record header
// are written again rather than starting a new record.
constexpr size_t kMergeGap = 5;

uint32_t GetBe(const uint8_t* p, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | p[i];
    return v;
}

class IpsWriter {
public:
    IpsWriter(ByteView source, ByteView target, std::vector<uint8_t>* out)
        : src_(source), tgt_(target), out_(*out) {}

    void Run() {
        out_.assign(kMagic, kMagic + sizeof kMagic);
        size_t p = 0;
        while (p < tgt_.size) {
            p += Unchanged(p);
            if (p == tgt_.size) break;
            size_t end = p;
            for (;;) {
                while (end < tgt_.size && Changed(end)) ++end;
                const size_t gap = Unchanged(end);
                if (end + gap >= tgt_.size || gap > kMergeGap) break;
                end += gap;
            }
            Region(p, end);
            p = end;
        }
        out_.insert(out_.end(), kEof, kEof + sizeof kEof);
        if (tgt_.size < src_.size) Put(tgt_.size, 3);
    }

private:
    bool Changed(size_t p) const { return p >= src_.size || src_.data[p] != tgt_.data[p]; }

    size_t Unchanged(size_t p) const {
        const size_t limit = std::min(src_.size, tgt_.size);
        size_t q = p;
        while (q < limit && src_.data[q] == tgt_.data[q]) ++q;
        return q - p;
    }

    size_t RunLength(size_t p, size_t end) const {
        size_t q = p + 1;
        while (q < end && tgt_.data[q] == tgt_.data[p]) ++q;
        return q - p;
    }

    // One changed region: plain records, with runs long enough to pay for
    // a record of their own as RLE records.
    void Region(size_t start, size_t end) {
        size_t literal = start;
        for (size_t q = start; q < end;) {
            const size_t run = RunLength(q, end);
            const bool atStart = q == literal;
            const bool atEnd = q + run == end;
            const size_t worth = atStart && atEnd ? 4 : atStart || atEnd ? 9 : 14;
            if (run >= worth) {
                Plain(literal, q);
                Rle(q, q + run);
                literal = q + run;
            }
            q += run;
        }
        Plain(literal, end);
    }

    void Put(size_t value, int count) {
        for (int i = count - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    // A record never starts at the offset that reads "EOF": it starts a
    // byte earlier instead, writing that byte's target value again.
    void Plain(size_t from, size_t end) {
        while (from < end) {
            if (from == kIpsEofOffset) --from;
            const size_t n = std::min(end - from, kIpsRecordLimit);
            Put(from, 3);
            Put(n, 2);
            out_.insert(out_.end(), tgt_.data + from, tgt_.data + from + n);
            from += n;
        }
    }

    void Rle(size_t from, size_t end) {
        while (from < end) {
            if (from == kIpsEofOffset) {
                Plain(from, from + 1);  // two bytes from the one before
                ++from;
                continue;
            }
            const size_t n = std::min(end - from, kIpsRecordLimit);
            Put(from, 3);
            Put(0, 2);
            Put(n, 2);
            out_.push_back(tgt_.data[from]);
            from += n;
        }
    }

    ByteView src_, tgt_;
    std::vector<uint8_t>& out_;
};

}  // namespace

Valued<std::vector<uint8_t>> CreateIps(ByteView source, ByteView target) {
    const size_t larger = std::max(source.size, target.size);
    if (larger > kIpsImageLimit)
        return {
            Result::Failed("An IPS patch cannot describe an image past 16 MiB, and this one has " +
                           std::to_string(larger) + " bytes. Make a BPS patch instead.")};
    Valued<std::vector<uint8_t>> patch;
    IpsWriter(source, target, &patch.value).Run();
    patch.ok = true;
    return patch;
}

Valued<std::vector<uint8_t>> ApplyIps(ByteView source, ByteView patch) {
    Valued<std::vector<uint8_t>> made;
    std::vector<uint8_t>* target = &made.value;
    auto fail = [](std::string why) -> Valued<std::vector<uint8_t>> {
        return {Result::Failed(std::move(why))};
    };
    if (patch.size < sizeof kMagic || std::memcmp(patch.data, kMagic, sizeof kMagic) != 0)
        return fail("This is not an IPS patch.");
    const std::string damaged = "The patch is damaged: ";
    target->assign(source.data, source.data + source.size);
    size_t at = sizeof kMagic;
    auto left = [&] { return patch.size - at; };
    for (;;) {
        if (left() < 3) return fail(damaged + "it is cut off before its end marker.");
        const size_t offset = GetBe(patch.data + at, 3);
        at += 3;
        if (offset == kIpsEofOffset) break;
        if (left() < 2) return fail(damaged + "a record is cut off.");
        size_t size = GetBe(patch.data + at, 2);
        at += 2;
        const uint8_t* bytes = nullptr;
        uint8_t value = 0;
        if (size == 0) {
            if (left() < 3) return fail(damaged + "a record is cut off.");
            size = GetBe(patch.data + at, 2);
            value = patch.data[at + 2];
            at += 3;
        } else {
            if (left() < size) return fail(damaged + "a record is cut off.");
            bytes = patch.data + at;
            at += size;
        }
        if (offset + size > target->size()) target->resize(offset + size, 0);
        if (bytes)
            std::memcpy(target->data() + offset, bytes, size);
        else
            std::fill_n(target->data() + offset, size, value);
    }
    if (left() == 3) {
        const size_t size = GetBe(patch.data + at, 3);
        if (size < target->size()) target->resize(size);
    } else if (left() != 0) {
        return fail(damaged + "there is more after its end marker.");
    }
    made.ok = true;
    return made;
}

}  // namespace qm

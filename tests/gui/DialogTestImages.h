#pragma once
// Generated images for the dialog tests: an expanded image whose first
// pointer-table records point at strings the test chooses, placed in the
// expanded area so they touch nothing else. Row k of the pointer table
// listing is then record k and shows string k.

#include <QByteArray>
#include <QList>

#include "tests/gui/GuiTestSupport.h"

namespace guitest {

struct PlacedText {
    QByteArray bytes;  // the string's image bytes, END OF STRING included
    int sprite = 1;
    int movement = 1;
};

constexpr qint64 kTptFirst = 0xF8B92;
constexpr qint64 kTptRecordSize = 17;
constexpr qint64 kPlacedFirst = 0x300200;

inline qint64 RecordOffset(int record) { return kTptFirst + kTptRecordSize * record; }

inline QByteArray Le(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// "78 99 02" as bytes.
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Points every record after the first keep ones outside the text range, so
// the pointer table listing holds the placed strings alone.
inline bool DropOtherRecords(const QString& path, int keep) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    for (int k = keep; k < 1406; ++k) {
        if (!file.seek(RecordOffset(k) + 13) || file.write(Le(0, 4)) != 4) return false;
    }
    return true;
}

// Writes the image and places the strings; offsets receives each string's
// file offset. onlyPlaced: the pointer table listing lists nothing else.
inline QString MakePlacedImage(const ImageFolder& folder, const QString& name,
                               const QList<PlacedText>& texts, QList<qint64>* offsets = nullptr,
                               qm::build::ImageOptions options = {},
                               qm::build::ImageFacts* facts = nullptr, bool onlyPlaced = false) {
    options.expanded = true;
    const QString path = folder.Make(name, options, facts);
    if (path.isEmpty()) return {};
    qint64 at = kPlacedFirst;
    for (int k = 0; k < texts.size(); ++k) {
        const PlacedText& text = texts[k];
        const qint64 record = RecordOffset(k);
        if (!PatchFile(path, at, text.bytes) ||
            !PatchFile(path, record + 5, Le(static_cast<quint32>(text.sprite), 2)) ||
            !PatchFile(path, record + 8, Le(static_cast<quint32>(text.movement), 1)) ||
            !PatchFile(path, record + 13,
                       Le(static_cast<quint32>(qm::FileOffsetToSnes(static_cast<int32_t>(at))), 4)))
            return {};
        if (offsets) offsets->append(at);
        at += (text.bytes.size() + 0xFF) / 0x100 * 0x100;
    }
    if (onlyPlaced && !DropOtherRecords(path, static_cast<int>(texts.size()))) return {};
    return path;
}

}  // namespace guitest

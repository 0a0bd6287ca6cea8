#pragma once
// The tool's 8-bit texts as QString: byte b is the character U+00bb, one to
// one, so an argument read this way gives back its bytes (QString::toLatin1)
// and a --json text shows each byte as its code point. Unlike the window's
// edit box (dialogs/EightBit.h), a CR LF pair stays two characters.

#include <QString>
#include <string_view>

namespace qm::cli {

inline QString Latin1ToQString(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace qm::cli

#pragma once
// The edit box and the list hold 8-bit text: byte b is the character U+00bb,
// and a CR LF pair is a line break on screen.

#include <QString>
#include <string>
#include <string_view>

namespace qm::gui {

QString EightBitToQString(std::string_view bytes);

// A line break reads back as CR LF; a character with no 8-bit form as "?".
std::string QStringToEightBit(const QString& text);

// Characters the 8-bit form of text takes (a line break takes two).
int EightBitLength(const QString& text);

// The position in text of the character at position pos of its 8-bit form
// (a position inside a line break's CR LF gives the line break's).
int EightBitToQStringIndex(const QString& text, size_t pos);

}  // namespace qm::gui

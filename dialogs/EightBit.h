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

// The same for the edit text of either kind: 8-bit, or UTF-8 (utf8) when a
// character table decodes the strings. A line break is CR LF in both.
QString EditTextToQString(std::string_view text, bool utf8);
std::string QStringToEditText(const QString& text, bool utf8);
int EditTextLength(const QString& text, bool utf8);
int EditTextToQStringIndex(const QString& text, size_t pos, bool utf8);

// A message of the core's (a Result's message or caption, a question): in the
// system's encoding, as the file names and system reasons in it are; not the
// image's 8-bit text.
QString MessageToQString(std::string_view message);

}  // namespace qm::gui

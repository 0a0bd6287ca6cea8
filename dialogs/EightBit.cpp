/*
 * Converts between CRLF byte text and QString, where a line break is one character, and maps
 * lengths and positions between the two. Bytes 0x00 to 0xFF become the characters of the same
 * code.
 */
#include "dialogs/EightBit.h"

namespace qm::gui {
namespace {

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

}  // namespace

QString EightBitToQString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += QLatin1Char('\n');
            ++i;
        } else {
            text += QChar(b);
        }
    }
    return text;
}

// Separators and a lone LF come out as CRLF, characters above 0xFF as '?'.
std::string QStringToEightBit(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (IsLineBreak(c))
            bytes += "\r\n";
        else if (c <= 0xFF)
            bytes += static_cast<char>(c);
        else
            bytes += '?';
    }
    return bytes;
}

int EightBitLength(const QString& text) {
    int length = 0;
    for (const QChar qc : text) length += IsLineBreak(qc.unicode()) ? 2 : 1;
    return length;
}

// A pos inside a CRLF maps to the break itself: for "a\nb", pos 2 gives index 1. A pos past the
// end gives text.size().
int EightBitToQStringIndex(const QString& text, size_t pos) {
    size_t bytes = 0;
    int index = 0;
    for (; index < text.size(); ++index) {
        const size_t next = bytes + (IsLineBreak(text.at(index).unicode()) ? 2 : 1);
        if (next > pos) break;
        bytes = next;
    }
    return index;
}

}  // namespace qm::gui

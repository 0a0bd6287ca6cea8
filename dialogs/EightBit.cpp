/*
 * Converts between byte strings and QString, and maps lengths and positions from one to the other.
 * One line break character in a QString stands for two bytes, CR LF, and the conversions to bytes
 * share IsLineBreak with the counting functions so that their results agree. The edit-text
 * functions take a flag and either pass the work to the 8-bit versions or do it for UTF-8.
 */
#include "dialogs/EightBit.h"

namespace qm::gui {
namespace {

// Qt's text documents can use U+2029 between paragraphs and U+2028 inside one, so a plain '\n'
// test would miss breaks.
bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

}  // namespace

QString EightBitToQString(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only the full pair is folded. A lone CR stays a character; a lone LF also shows as a
        // break and is written back as CR LF.
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += QLatin1Char('\n');
            ++i;
        } else {
            text += QChar(b);
        }
    }
    return text;
}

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

int EightBitToQStringIndex(const QString& text, size_t pos) {
    size_t bytes = 0;
    int index = 0;
    for (; index < text.size(); ++index) {
        const size_t next = bytes + (IsLineBreak(text.at(index).unicode()) ? 2 : 1);
        // Stops at the character whose bytes reach past pos. In "a\nb" the break covers bytes 1
        // and 2, so pos 2 gives index 1 and pos 3 gives index 2. A pos beyond the end gives
        // text.size().
        if (next > pos) break;
        bytes = next;
    }
    return index;
}

namespace {

// The UTF-8 bytes of one character of a QString (a surrogate pair counts
// its four on the first half); a line break takes CR LF.
int Utf8Bytes(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (IsLineBreak(c)) return 2;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c)) return 4;
    if (QChar::isLowSurrogate(c)) return 0;
    return 3;
}

}  // namespace

QString EditTextToQString(std::string_view text, bool utf8) {
    if (!utf8) return EightBitToQString(text);
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

std::string QStringToEditText(const QString& text, bool utf8) {
    if (!utf8) return QStringToEightBit(text);
    QString lines = text;
    // Brings the three kinds of break to '\n' first, so that one replacement below turns each into
    // CR LF.
    for (QChar& c : lines)
        if (IsLineBreak(c.unicode())) c = QLatin1Char('\n');
    return lines.replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8().toStdString();
}

int EditTextLength(const QString& text, bool utf8) {
    if (!utf8) return EightBitLength(text);
    int length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) length += Utf8Bytes(text, i);
    return length;
}

int EditTextToQStringIndex(const QString& text, size_t pos, bool utf8) {
    if (!utf8) return EightBitToQStringIndex(text, pos);
    size_t bytes = 0;
    qsizetype index = 0;
    for (; index < text.size(); ++index) {
        const size_t next = bytes + static_cast<size_t>(Utf8Bytes(text, index));
        // A low surrogate adds no bytes, so the loop steps over it and the result does not fall
        // inside a valid pair.
        if (next > pos) break;
        bytes = next;
    }
    return static_cast<int>(index);
}

QString MessageToQString(std::string_view message) {
    return QString::fromLocal8Bit(message.data(), static_cast<qsizetype>(message.size()));
}

}  // namespace qm::gui

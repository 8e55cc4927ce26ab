/*
 * Takes whitespace-separated tokens from a text, converts them to numbers and words the errors.
 * Token records where its token begins before moving the position past it; Int and Float convert
 * what it returns. Fail and CheckRoom take their line from that recorded start, so they must be
 * called before another token is taken. Lines are counted from the top of the text only when an
 * error is raised, which keeps ordinary reading free of that cost.
 */
#include "textio/RecordReader.h"

#include <algorithm>
#include <cstdio>

namespace pavio::textio {

std::size_t LineNumberAt(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    return 1 +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

namespace {

// Characters that take no room on screen, or look like a plain blank.
bool IsInvisible(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
           c == 0x1160 || c == 0x17B4 || c == 0x17B5 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// The length of the UTF-8 sequence at `p` and its code point; 0 when the bytes are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t p, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[p + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Lead bytes above 0xF4 come out of the chain above with length 3, so they need their own
    // refusal. The size test keeps byte(k) inside the text when a sequence is cut short.
    if (length == 0 || lead > 0xF4 || p + length > text.size()) return 0;
    code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and codes past the Unicode range: E0 80 80 decodes to 0,
    // below the 0x800 that three bytes must reach.
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string Shown(std::string_view token) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t p = 0;
    // The limit counts source characters, not output: an escaped byte is one character but adds
    // four to the result.
    for (int characters = 0; p < token.size() && characters < 40; ++characters) {
        const auto c = static_cast<unsigned char>(token[p]);
        if (c >= 0x20 && c < 0x7F) {
            // Escaped, so that the quotes around what is shown stay the only ones.
            if (c == '"' || c == '\\') shown += '\\';
            shown += static_cast<char>(c);
            ++p;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = c >= 0x80 ? DecodeUtf8(token, p, code) : 0;
        // Only one byte is consumed here, so decoding resumes at the very next byte and a valid
        // character after a stray one is still shown.
        if (length == 0) {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
            ++p;
        } else if (IsInvisible(code)) {
            char text[16];
            std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(code));
            shown += text;
            p += length;
        } else {
            shown.append(token.substr(p, length));
            p += length;
        }
    }
    if (p < token.size()) shown += "...";
    return shown;
}

std::string BomNote(std::string_view text) {
    if (text.substr(0, 3) != "\xEF\xBB\xBF") return {};
    return " (il file inizia con il segno BOM <U+FEFF>, che i file di Pavio non hanno: salvarlo senza BOM)";
}

void NumberScanner::Fail(const std::string& expected) const {
    throw TextFileError("Errore!! Il file " + m_file + " non è valido alla riga " +
                        std::to_string(LineNumberAt(m_text, m_tokenStart)) + ": atteso " + expected +
                        (m_tokenStart == 0 ? BomNote(m_text) : std::string()));
}

void NumberScanner::CheckRoom(std::int64_t count, std::int64_t minBytes, std::string_view what) const {
    // Each record needs its characters and a separator, except that the very last may end the file.
    const auto room = static_cast<std::int64_t>(remaining()) + 1;
    // Dividing the room avoids the overflow that count * minBytes could give. With 12 characters
    // left and 6 per record, 13 / 6 allows 2 records and refuses 3.
    if (count > 0 && count > room / minBytes)
        throw TextFileError("Errore!! Il file " + m_file + " non è valido alla riga " +
                            std::to_string(LineNumberAt(m_text, m_tokenStart)) + ": " + std::string(what) + " (" +
                            std::to_string(count) + ") è maggiore di quanto il file possa contenere");
}

std::string_view NumberScanner::Token(std::string_view what) {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    // Set before the end test, so that a missing token is reported at the line where the text
    // ends.
    m_tokenStart = m_pos;
    if (m_pos == m_text.size()) Fail(std::string(what) + ", trovata la fine del file");
    std::size_t end = m_pos;
    while (end < m_text.size() && !IsBlank(m_text[end])) ++end;
    const std::string_view token = m_text.substr(m_pos, end - m_pos);
    m_pos = end;
    return token;
}

float NumberScanner::Float(std::string_view what) {
    const std::string_view token = Token(what);
    float value;
    if (!ParseFloat(token.data(), token.data() + token.size(), value))
        Fail(std::string(what) + " (un numero), trovato \"" + Shown(token) + "\"");
    return value;
}

std::int32_t NumberScanner::Int(std::string_view what) {
    const std::string_view token = Token(what);
    std::int32_t value;
    if (!ParseInt32(token.data(), token.data() + token.size(), value))
        Fail(std::string(what) + " (un numero intero), trovato \"" + Shown(token) + "\"");
    return value;
}

// Moves past the blanks but leaves m_tokenStart alone, so a Fail after it still names the last
// token taken.
bool NumberScanner::AtEnd() {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    return m_pos == m_text.size();
}

}  // namespace pavio::textio

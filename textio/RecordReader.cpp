#include "textio/RecordReader.h"

#include <algorithm>

namespace pavio::textio {

std::size_t LineNumberAt(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

std::string Shown(std::string_view token) { return std::string(token.substr(0, 40)); }

void NumberScanner::Fail(const std::string& expected) const {
    throw TextFileError("Errore!! Il file " + m_file + " non è valido alla riga " +
                        std::to_string(LineNumberAt(m_text, m_tokenStart)) + ": atteso " + expected);
}

void NumberScanner::CheckRoom(std::int64_t count, std::int64_t minBytes, std::string_view what) const {
    // Each record needs its characters and a separator, except that the very last may end the file.
    const auto room = static_cast<std::int64_t>(remaining()) + 1;
    if (count > 0 && count > room / minBytes)
        throw TextFileError("Errore!! Il file " + m_file + " non è valido alla riga " +
                            std::to_string(LineNumberAt(m_text, m_tokenStart)) + ": " + std::string(what) + " (" +
                            std::to_string(count) + ") è maggiore di quanto il file possa contenere");
}

std::string_view NumberScanner::Token(std::string_view what) {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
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

bool NumberScanner::AtEnd() {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    return m_pos == m_text.size();
}

}  // namespace pavio::textio

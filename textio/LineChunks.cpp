#include "textio/LineChunks.h"

namespace pavio::textio {

void FailAtOffset(std::string_view text, const std::string& fileName, std::size_t offset, std::string_view what) {
    throw TextFileError("Errore!! Il file " + fileName + " non è valido alla riga " +
                        std::to_string(LineNumberAt(text, offset)) + ": " + std::string(what));
}

void CheckTextHead(std::string_view text, const std::string& fileName) {
    const std::string_view head = text.substr(0, kTextHeadBytes);
    const std::size_t stop = head.find_first_of(std::string_view("\n\r\0", 3));
    if (stop != std::string_view::npos && head[stop] == '\0')
        FailAtOffset(text, fileName, stop, "atteso del testo, trovato un byte nullo (\\x00)");
}

}  // namespace pavio::textio

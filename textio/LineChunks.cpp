/*
 * Turns a byte offset into a thrown TextFileError that names the file and line, and refuses
 * through that same path a text whose first byte is NUL.
 */
#include "textio/LineChunks.h"

namespace pavio::textio {

void FailAtOffset(std::string_view text, const std::string& fileName, std::size_t offset, std::string_view what) {
    throw TextFileError("Errore!! Il file " + fileName + " non è valido alla riga " +
                        std::to_string(LineNumberAt(text, offset)) + ": " + std::string(what));
}

void CheckTextHead(std::string_view text, const std::string& fileName) {
    if (!text.empty() && text[0] == '\0')
        FailAtOffset(text, fileName, 0, "atteso del testo, trovato un byte nullo (\\x00)");
}

}  // namespace pavio::textio

#include "textio/LineChunks.h"

namespace pavio::textio {

void FailAtOffset(std::string_view text, const std::string& fileName, std::size_t offset, std::string_view what) {
    throw TextFileError("Errore!! Il file " + fileName + " non è valido alla riga " +
                        std::to_string(LineNumberAt(text, offset)) + ": " + std::string(what));
}

}  // namespace pavio::textio

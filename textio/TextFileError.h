// The one error the text-file kit throws: a file that cannot be read or
// written, or whose content does not match its format. `what()` is the
// Italian text shown to the person, naming the file and, for content, the line.
#pragma once

#include <stdexcept>

namespace pavio::textio {

class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pavio::textio

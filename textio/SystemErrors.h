// The system's reasons for a failed file operation, in Italian: no text of
// the C library's own (in English, or in the process's language) reaches the
// person.
#pragma once

#include <string>

namespace pavio::textio {

// What `errnum` (an errno value) means, in a few lowercase words ("permesso negato").
std::string ErrorText(int errnum);

}  // namespace pavio::textio

// The handshake with the tetrahedralizer: the file "swap.tmp" holds -999 while
// it works and then its result code ("%d", no line end); Pavio starts it, polls
// the file and watches the child, so that a code that cannot come is not waited for.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tess3d/ChildProcess.h"
#include "tess3d/HandshakeFile.h"

namespace pavio::tess3d {

inline constexpr const char* kTetrahedralizerProgram = "dewall";

// Why no result code came.
class TetrahedralizerError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,          // no executable beside Pavio nor on the PATH
        NotStarted,        // found, but the start failed (`error` holds errno)
        EndedWithoutCode,  // it ended (`exit` says how) and the handshake still holds no code
    };
    TetrahedralizerError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
    int error = 0;
    ChildExit exit;
};

// Finds `program` (beside the running executable, then on the PATH) and starts
// it with `arguments` in `workingDirectory`. Throws TetrahedralizerError
// (NotFound, NotStarted).
ChildProcess StartTetrahedralizer(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                                  const std::string& program = kTetrahedralizerProgram,
                                  const ChildOptions& options = {});

// Reads `handshakePath` every `pause` until it holds a code other than
// kPendingCode and returns that code. A file that cannot be read, or holds no
// integer, counts as pending. Calls `round` (may be empty) after every attempt
// that found none, so the caller can keep a window painted. Throws
// TetrahedralizerError (EndedWithoutCode) once the child has ended without a
// code, with the last line it wrote to its standard error when it was captured.
int WaitForResultCode(ChildProcess& child, const std::string& handshakePath, const std::function<void()>& round,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(5));

}  // namespace pavio::tess3d

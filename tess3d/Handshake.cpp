/*
 * Starts the tetrahedralizer and waits for its answer, turning each way it can fail into a
 * TetrahedralizerError. The child that StartTetrahedralizer returns is the one WaitForResultCode
 * watches. The handshake file must already hold kPendingCode when the wait begins, since any other
 * code found there is returned at once.
 */
#include "tess3d/Handshake.h"

#include <thread>

namespace pavio::tess3d {

ChildProcess StartTetrahedralizer(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                                  const std::string& program, const ChildOptions& options) {
    // A name with a slash is taken as a path and not searched for, so a wrong path ends as
    // NotStarted, not NotFound.
    const auto path = program.find('/') == std::string::npos ? FindProgram(program) : std::optional(program);
    if (!path)
        throw TetrahedralizerError(TetrahedralizerError::Kind::NotFound,
                                   "Il programma " + program + " non si trova né accanto a Pavio né nel PATH");
    try {
        return ChildProcess(*path, arguments, workingDirectory, options);
    } catch (const ChildStartError& start) {
        TetrahedralizerError error(TetrahedralizerError::Kind::NotStarted, start.what());
        error.error = start.error;
        throw error;
    }
}

int WaitForResultCode(ChildProcess& child, const std::string& handshakePath, const std::function<void()>& round,
                      std::chrono::milliseconds pause) {
    for (;;) {
        // Asked before the file is read: a child that ended before the read has
        // written all it ever will.
        const bool running = child.Running();
        const int code = ReadHandshake(handshakePath).value_or(kPendingCode);
        if (code != kPendingCode) return code;
        // The code was looked at first, so a child that wrote it and ended straight away still
        // counts as having answered.
        if (!running) {
            const ChildExit exit = child.Exit().value_or(ChildExit{});
            std::string message =
                "Il tetraedralizzatore è terminato (" + DescribeExit(exit) + ") senza scrivere il codice di risultato";
            if (const std::string reason = child.lastErrorLine(); !reason.empty()) message += "\n" + reason;
            TetrahedralizerError error(TetrahedralizerError::Kind::EndedWithoutCode, message);
            error.exit = exit;
            throw error;
        }
        if (round) round();
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace pavio::tess3d

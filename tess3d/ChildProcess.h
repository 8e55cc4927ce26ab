// A program started as a child process from an argument list, never through a
// shell, in a working directory of its own choosing; asked whether it still
// runs, and killed and reaped when it must go. It never outlives this process:
// it dies with it, and a signal that ends this process (HUP, INT, QUIT, TERM)
// kills it and waits for it to be gone first.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace pavio::tess3d {

// The program could not be started; `error` is the errno value the start gave.
class ChildStartError : public std::runtime_error {
public:
    ChildStartError(const std::string& what, int error) : std::runtime_error(what), error(error) {}
    int error;
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildExit {
    bool signalled = false;
    int status = 0;  // exit status, or signal number when signalled
};

struct ChildOptions {
    // Descriptors of this process the child keeps open (a lock it is to hold too).
    std::vector<int> inherited = {};
    // Its standard error goes through this process: passed on to this
    // process's own, its last line kept for messages.
    bool captureErrors = false;
};

class ChildProcess {
public:
    // Starts `program` with `arguments` (those after the program's name; each one
    // is passed as it is, blanks, quotes and semicolons included) in
    // `workingDirectory` (empty: this process's). Environment, standard input,
    // output and error are this process's. A relative `program` is taken from
    // this process's directory. The child is killed when the thread that
    // started it ends, so start it from one that waits for it. Throws
    // ChildStartError.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const ChildOptions& options = {});
    // Kills and reaps the child if it still runs: none is left behind.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once it has ended (it is then reaped and Exit() tells how).
    bool Running();
    // Ends it with SIGKILL and reaps it; nothing if it has ended already.
    void Kill();
    const std::optional<ChildExit>& Exit() const { return m_exit; }
    pid_t Pid() const { return m_pid; }

    // Passes on what the child wrote to its standard error since the last call
    // (with captureErrors); Running() and Kill() do it too.
    void PassOnErrors();
    // The last line it wrote there that is not blank, its invisible bytes spelt out.
    std::string lastErrorLine() const;

private:
    void Reap(bool block);
    void Release();

    pid_t m_pid = -1;
    int m_slot = -1;         // among the children a signal kills
    int m_errors = -1;       // the read end of its standard error
    std::string m_line;      // the line being written
    std::string m_lastLine;  // the last complete one that is not blank
    std::optional<ChildExit> m_exit;
};

// Where a program called `name` is: in `ownDirectory` first, then in the
// directories of `searchPath` (a PATH value; empty entries are skipped, so the
// current directory is never searched unless named). Only executable regular
// files count; the result is an absolute path.
std::optional<std::string> FindProgram(const std::string& name, const std::string& ownDirectory,
                                       std::string_view searchPath);
// The same beside the running executable, then on this process's PATH.
std::optional<std::string> FindProgram(const std::string& name);

// "signal 11" / "exit status 3", for messages.
std::string DescribeExit(const ChildExit& exit);

}  // namespace pavio::tess3d

#include "tess3d/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>  // sigabbrev_np
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "textio/EndingSignals.h"
#include "textio/SystemErrors.h"

extern char** environ;

namespace pavio::tess3d {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// ---- the children a signal that ends this process kills first ----

// Process numbers in fixed slots, which the handler reads without allocating
// or locking: 0 free, -1 taken, else the child's.
constexpr int kChildSlots = 16;
std::atomic<pid_t> g_children[kChildSlots];
textio::PreviousHandlers g_previous;

void KillChildren(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    for (auto& child : g_children)
        if (const pid_t pid = child.load(); pid > 0) kill(pid, SIGKILL);
    // Gone, not only told: what it holds (the working directory's lock) is free only then.
    for (auto& child : g_children)
        if (const pid_t pid = child.load(); pid > 0) {
            siginfo_t ended{};
            while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
        }
    textio::PassOnEndingSignal(g_previous, signal, info, context);
    errno = saved;
}

void InstallChildKiller() {
    static std::once_flag once;
    std::call_once(once, [] { textio::InstallEndingSignalHandler(KillChildren, g_previous); });
}

int ClaimSlot() {
    for (int k = 0; k < kChildSlots; ++k) {
        pid_t expected = 0;
        if (g_children[k].compare_exchange_strong(expected, -1)) return k;
    }
    return -1;  // more children at once than slots: those die with this process all the same
}

void FreeSlot(int& slot) {
    if (slot >= 0) g_children[slot].store(0);
    slot = -1;
}

// ---- the start ----

// What the child tells before it ends, when it could not start the program.
struct StartFailure {
    enum Stage : int { Directory, Program, Other } stage;
    int error;
};

[[noreturn]] void FailInChild(int report, StartFailure::Stage stage, int error) {
    const StartFailure failure{stage, error};
    [[maybe_unused]] const ssize_t ignored = write(report, &failure, sizeof failure);
    _exit(127);
}

// Between fork and exec only async-signal-safe calls: the parent may have
// other threads, holding locks that would never be released here.
[[noreturn]] void StartInChild(const char* path, char* const* argv, const char* directory, int report, int errors,
                               const int* inherited, std::size_t inheritedCount, pid_t parent) {
    auto fail = [report](StartFailure::Stage stage, int error) { FailInChild(report, stage, error); };
    // Signals this process blocks, ignores or handles are the program's defaults again.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
    // It dies with the thread that started it; should that be gone already, at once.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(StartFailure::Other, errno);
    if (getppid() != parent) _exit(127);
    if (directory && chdir(directory) != 0) fail(StartFailure::Directory, errno);
    if (errors >= 0 && dup2(errors, STDERR_FILENO) < 0) fail(StartFailure::Other, errno);
    for (std::size_t k = 0; k < inheritedCount; ++k)
        if (fcntl(inherited[k], F_SETFD, 0) != 0) fail(StartFailure::Other, errno);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, environ);
    FailInChild(report, StartFailure::Program, errno);
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Writes to this process's standard error; a reader that went away is no reason to end.
void ToOwnErrors(const char* data, std::size_t size) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    bool broken = false;
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            broken = written < 0 && errno == EPIPE;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    if (broken) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) > 0) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

constexpr std::size_t kLongestLine = 4096;

bool Blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const ChildOptions& options) {
    // The child changes directory before it starts the program: a relative path
    // must not be looked up there.
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(program, ignored).string();

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn: the child must ask to die with
    // its parent (PR_SET_PDEATHSIG) before the program starts, which no spawn
    // attribute can.
    int report[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0 || (options.captureErrors && pipe2(errors, O_CLOEXEC) != 0)) {
        const int error = errno;
        CloseIfOpen(report[0]);
        CloseIfOpen(report[1]);
        throw ChildStartError("Impossibile avviare " + path + ": " + textio::ErrorText(error), error);
    }
    InstallChildKiller();
    m_slot = ClaimSlot();
    const pid_t parent = getpid();
    const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();

    // No handler of this process may run in the child before it has put them back to their defaults.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0)
        StartInChild(path.c_str(), argv.data(), directory, report[1], errors[1], options.inherited.data(),
                     options.inherited.size(), parent);
    const int forkError = errno;
    if (pid > 0 && m_slot >= 0) g_children[m_slot].store(pid);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    CloseIfOpen(report[1]);
    CloseIfOpen(errors[1]);
    if (pid < 0) {
        CloseIfOpen(report[0]);
        CloseIfOpen(errors[0]);
        FreeSlot(m_slot);
        throw ChildStartError("Impossibile avviare " + path + ": " + textio::ErrorText(forkError), forkError);
    }
    m_pid = pid;
    m_errors = errors[0];
    if (m_errors >= 0) fcntl(m_errors, F_SETFL, fcntl(m_errors, F_GETFL) | O_NONBLOCK);

    // The report pipe closes at the program's start; before it, the child tells why it could not.
    StartFailure failure{};
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    CloseIfOpen(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        Reap(true);
        Release();
        if (failure.stage == StartFailure::Directory)
            throw ChildStartError("Impossibile avviare " + path + " nella cartella " + workingDirectory + ": " +
                                      textio::ErrorText(failure.error),
                                  failure.error);
        throw ChildStartError("Impossibile avviare " + path + ": " + textio::ErrorText(failure.error), failure.error);
    }
}

ChildProcess::~ChildProcess() {
    Kill();
    Release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid),
      m_slot(other.m_slot),
      m_errors(other.m_errors),
      m_line(std::move(other.m_line)),
      m_lastLine(std::move(other.m_lastLine)),
      m_exit(other.m_exit) {
    other.m_pid = -1;
    other.m_slot = -1;
    other.m_errors = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        Release();
        m_pid = other.m_pid;
        m_slot = other.m_slot;
        m_errors = other.m_errors;
        m_line = std::move(other.m_line);
        m_lastLine = std::move(other.m_lastLine);
        m_exit = other.m_exit;
        other.m_pid = -1;
        other.m_slot = -1;
        other.m_errors = -1;
    }
    return *this;
}

void ChildProcess::Release() {
    FreeSlot(m_slot);
    CloseIfOpen(m_errors);
}

void ChildProcess::Reap(bool block) {
    if (m_pid < 0 || m_exit) return;
    // Asked first without reaping: while it is not reaped its number cannot be
    // given to another process, so it leaves the signal's slots before that.
    siginfo_t info{};
    int result;
    do {
        info.si_pid = 0;
        result = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result != 0 && errno == EINTR);
    if (result == 0 && info.si_pid == 0) return;  // still running
    FreeSlot(m_slot);
    if (result != 0) {
        // Someone else reaped it (SIGCHLD ignored): it has ended, how is unknown.
        m_exit = ChildExit{false, -1};
    } else {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
        if (info.si_code == CLD_EXITED) m_exit = ChildExit{false, info.si_status};
        else m_exit = ChildExit{true, info.si_status};
    }
    PassOnErrors();  // what it wrote before it ended
}

bool ChildProcess::Running() {
    PassOnErrors();
    Reap(false);
    return m_pid >= 0 && !m_exit;
}

void ChildProcess::Kill() {
    if (!Running()) return;
    kill(m_pid, SIGKILL);
    Reap(true);
}

void ChildProcess::PassOnErrors() {
    char buffer[16384];
    while (m_errors >= 0) {
        const ssize_t got = read(m_errors, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) CloseIfOpen(m_errors);  // every writer is gone
        if (got <= 0) break;
        const auto size = static_cast<std::size_t>(got);
        ToOwnErrors(buffer, size);
        for (std::size_t k = 0; k < size; ++k) {
            const char c = buffer[k];
            if (c == '\n' || c == '\r') {
                if (!Blank(m_line)) m_lastLine = m_line;
                m_line.clear();
            } else if (m_line.size() < kLongestLine) {
                m_line += c;
            }
        }
    }
}

std::string ChildProcess::lastErrorLine() const {
    // A last line without its line end counts once nothing more can follow it.
    const std::string& line = m_exit && !Blank(m_line) ? m_line : m_lastLine;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            if (byte == '\t') {
                shown += ' ';
                continue;
            }
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

std::optional<std::string> FindProgram(const std::string& name, const std::string& ownDirectory,
                                       std::string_view searchPath) {
    if (!ownDirectory.empty()) {
        const std::string beside = (std::filesystem::path(ownDirectory) / name).string();
        if (IsExecutableFile(beside)) return std::filesystem::absolute(beside).string();
    }
    for (std::size_t start = 0; start < searchPath.size();) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string_view directory = searchPath.substr(start, end - start);
        start = end + 1;
        if (directory.empty()) continue;
        const std::string candidate = (std::filesystem::path(directory) / name).string();
        if (IsExecutableFile(candidate)) return std::filesystem::absolute(candidate).string();
    }
    return std::nullopt;
}

std::optional<std::string> FindProgram(const std::string& name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const char* path = std::getenv("PATH");
    return FindProgram(name, error ? std::string() : self.parent_path().string(), path ? path : "");
}

std::string DescribeExit(const ChildExit& exit) {
    if (exit.signalled) {
        const char* name = sigabbrev_np(exit.status);
        return "segnale " + std::to_string(exit.status) + (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    return "stato di uscita " + std::to_string(exit.status);
}

}  // namespace pavio::tess3d

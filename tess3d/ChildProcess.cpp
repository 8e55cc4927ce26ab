#include "tess3d/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>  // sigabbrev_np
#include <filesystem>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "textio/SystemErrors.h"

extern char** environ;

namespace pavio::tess3d {
namespace {

// posix_spawn's attributes and file actions, released however the start ends.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory) {
    // The child changes directory before it starts the program: a relative path
    // must not be looked up there.
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(program, ignored).string();

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    // Signals this process blocks or ignores (a GUI toolkit may) are the child's defaults again.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str());

    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) {
        // The child's change of directory fails with the same codes as the
        // start itself: say which of the two it was.
        struct stat info {};
        if (!workingDirectory.empty() && (stat(workingDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                                          access(workingDirectory.c_str(), X_OK) != 0))
            throw ChildStartError(
                "Impossibile avviare " + path + " nella cartella " + workingDirectory + ": " + textio::ErrorText(error),
                error);
        throw ChildStartError("Impossibile avviare " + path + ": " + textio::ErrorText(error), error);
    }
    m_pid = pid;
}

ChildProcess::~ChildProcess() { Kill(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid), m_exit(other.m_exit) {
    other.m_pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Kill();
        m_pid = other.m_pid;
        m_exit = other.m_exit;
        other.m_pid = -1;
    }
    return *this;
}

void ChildProcess::Reap(bool block) {
    if (m_pid < 0 || m_exit) return;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;  // still running
    if (got < 0) {
        // Someone else reaped it (SIGCHLD ignored): it has ended, how is unknown.
        m_exit = ChildExit{false, -1};
        return;
    }
    if (WIFSIGNALED(status)) m_exit = ChildExit{true, WTERMSIG(status)};
    else m_exit = ChildExit{false, WEXITSTATUS(status)};
}

bool ChildProcess::Running() {
    Reap(false);
    return m_pid >= 0 && !m_exit;
}

void ChildProcess::Kill() {
    if (!Running()) return;
    kill(m_pid, SIGKILL);
    Reap(true);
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

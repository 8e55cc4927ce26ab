// The working directory, where the commands write their exchange files: the
// lock that lets one run at a time use it, the identity of files (so that an
// exchange file is never the file the model was read from), the removal of
// what a failed run wrote, and a private directory for one running program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pavio {

class ModelStore;

// What tells one file from another, and from itself once changed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of the file `path` names, its links followed; nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The same of the name itself: a link is not followed.
std::optional<FileIdentity> EntryIdentityOf(const std::string& path);

inline constexpr const char* kLockFileName = ".pavio.lock";

// An exclusive lock on a working directory: a lock file there, locked with
// flock, so that it goes with its holder however that ends. One command
// holds it from its start to its end, its child process included, so runs
// that share the directory take turns instead of taking each other's files.
class WorkingDirectoryLock {
public:
    // Locks `directory` (empty: the current one), waiting while another run
    // holds it; `waiting` (may be empty) is called once before the wait. A
    // directory where the lock file cannot be made (missing, read-only) is not
    // locked: no run can write its exchange files there either, and the
    // command says why at its first file. Throws CommandError when the lock
    // file is something else than a file of its own (a link, a FIFO).
    WorkingDirectoryLock(const std::filesystem::path& directory, const std::function<void()>& waiting);
    ~WorkingDirectoryLock();
    WorkingDirectoryLock(const WorkingDirectoryLock&) = delete;
    WorkingDirectoryLock& operator=(const WorkingDirectoryLock&) = delete;

    // The locked descriptor, which a child process may inherit to hold the
    // lock as long as it runs; -1 when the directory could not be locked.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

// Refuses to run a command whose exchange file `names` in `directory` would be
// the file the model was read from (the same device and inode, through a link
// too): writing it would destroy that file. Throws CommandError naming both.
void CheckNotImportedFile(const std::filesystem::path& directory, std::initializer_list<const char*> names,
                          const ModelStore& store);

// The exchange files one run wrote, removed when the run fails (the object
// goes without Keep): a failed run leaves none of them behind, and removes
// nothing that another wrote since.
class ScratchFiles {
public:
    ScratchFiles() = default;
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // The file now at `path` is this run's.
    void Written(const std::string& path);
    // Whatever file stands at `path` when the run fails is this run's (a child
    // process may still rewrite it).
    void Owned(const std::string& path);
    // The run succeeded: its files stay, as a record of it.
    void Keep() { m_files.clear(); }

private:
    struct Entry {
        std::string path;
        std::optional<FileIdentity> identity;  // nothing: any regular file there
    };
    std::vector<Entry> m_files;
};

// A working directory of one running program's own: made private (mode 0700)
// under the user's cache directory ($XDG_CACHE_HOME, else ~/.cache) or,
// failing that, $XDG_RUNTIME_DIR, in "pavio/"; removed with its content when
// the object goes. The directories of programs that ended without removing
// theirs are removed when the next one starts.
class PrivateWorkingDirectory {
public:
    // Nothing when neither place can hold one.
    static std::optional<PrivateWorkingDirectory> Create();
    // The same under `base` alone.
    static std::optional<PrivateWorkingDirectory> CreateIn(const std::filesystem::path& base);
    ~PrivateWorkingDirectory();
    PrivateWorkingDirectory(PrivateWorkingDirectory&& other) noexcept;
    PrivateWorkingDirectory& operator=(PrivateWorkingDirectory&&) = delete;
    PrivateWorkingDirectory(const PrivateWorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    PrivateWorkingDirectory(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::filesystem::path m_path;
    int m_fd = -1;  // the directory, locked shared while this program lives
};

}  // namespace pavio

/*
 * Protects exchange files with flock locks and with comparisons of device and inode. A run holds
 * WorkingDirectoryLock, has its exchange names checked against the imported file before it writes
 * them, and registers its files in ScratchFiles, whose destructor deletes them unless Keep was
 * called. PrivateWorkingDirectory instead gives a program its own directory under a shared lock; a
 * program starting later tries an exclusive lock on each leftover and removes those that nobody
 * holds.
 */
#include "model/WorkingDirectory.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/CommandError.h"
#include "model/ModelStore.h"
#include "textio/SystemErrors.h"

namespace pavio {
namespace {

// Size and time serve the full comparison; SameFile looks at device and inode alone, so a file
// rewritten in place is still the same.
FileIdentity IdentityFrom(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec};
}

std::string InDirectory(const std::filesystem::path& directory, const char* name) {
    return (directory / name).string();
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    // Any failure counts as no file, a directory that may not be searched included.
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
}

std::optional<FileIdentity> EntryIdentityOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
}

// ---- the lock ----

WorkingDirectoryLock::WorkingDirectoryLock(const std::filesystem::path& directory,
                                           const std::function<void()>& waiting) {
    // An empty directory leaves the bare file name, which means the current directory.
    const std::string path = InDirectory(directory, kLockFileName);
    // Never through a link, never waiting on a FIFO, never left to a child
    // that did not ask for it.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat info {};
        // Tells a lock file that cannot be made from one that cannot be opened: on EACCES a
        // missing file leaves the directory unlocked, an existing one throws.
        const bool there = lstat(path.c_str(), &info) == 0;
        // Nothing can be made there, so nothing can be taken either.
        if (!there && (error == ENOENT || error == ENOTDIR || error == EACCES || error == EROFS)) return;
        std::string reason = textio::ErrorText(error);
        // O_NOFOLLOW makes open fail on a link with an error about too many links; this names the
        // actual cause.
        if (there && S_ISLNK(info.st_mode)) reason = "è un collegamento simbolico";
        throw CommandError("Errore!! Impossibile bloccare la cartella di lavoro per questa esecuzione\n" + path + ": " +
                           reason);
    }
    struct stat info {};
    // Checked on the descriptor, so the file examined is the one that gets locked. O_NONBLOCK lets
    // a FIFO get this far instead of blocking in open.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool directoryThere = S_ISDIR(info.st_mode);
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(fd);
        throw CommandError("Errore!! Impossibile bloccare la cartella di lavoro per questa esecuzione\n" + path + ": " +
                           (directoryThere ? textio::ErrorText(EISDIR) : std::string("non è un file regolare")));
    }
    // The first try does not block, so `waiting` is called only when another holder is really
    // there.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && waiting) waiting();
        // A signal that interrupts the wait starts it again.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    m_fd = fd;
}

WorkingDirectoryLock::~WorkingDirectoryLock() {
    // No LOCK_UN, which would also release the lock for a child that inherited the descriptor. The
    // lock file stays: if it were deleted, a waiting run could lock the old file while a new run
    // locks a fresh one.
    if (m_fd >= 0) close(m_fd);  // the lock goes with the last descriptor of it
}

// ---- the imported file ----

void CheckNotImportedFile(const std::filesystem::path& directory, std::initializer_list<const char*> names,
                          const ModelStore& store) {
    if (!store.dataLoaded || store.filePath.empty()) return;
    // The imported file itself, and the link it was imported through.
    const std::optional<FileIdentity> imported[] = {IdentityOf(store.filePath), EntryIdentityOf(store.filePath)};
    for (const char* name : names) {
        const std::string path = InDirectory(directory, name);
        // Comparing identities and not paths also catches a hard link or another spelling of the
        // same path.
        const std::optional<FileIdentity> exchange = EntryIdentityOf(path);
        if (!exchange) continue;
        for (const auto& file : imported)
            if (file && file->SameFile(*exchange))
                throw CommandError("Errore!! Il file importato " + store.filePath + " è il file di interscambio " +
                                   path +
                                   ", che il comando riscriverebbe: rinominarlo o usare un'altra cartella di lavoro");
    }
}

// ---- a failed run's files ----

ScratchFiles::~ScratchFiles() {
    for (const Entry& entry : m_files) {
        struct stat info {};
        // A link or directory that has taken the name is left alone.
        if (lstat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A file put there under a new inode is kept; one rewritten in place still counts as this
        // run's and is removed.
        if (entry.identity && !IdentityFrom(info).SameFile(*entry.identity)) continue;  // another's since
        unlink(entry.path.c_str());
    }
}

void ScratchFiles::Written(const std::string& path) {
    // To be called once the file stands under its final name, as the identity is taken now. A
    // missing file is not recorded.
    if (auto identity = EntryIdentityOf(path)) m_files.push_back({path, identity});
}

// Without an identity the destructor skips the comparison, so this may be called before the file
// exists.
void ScratchFiles::Owned(const std::string& path) { m_files.push_back({path, std::nullopt}); }

// ---- a program's own directory ----

namespace {

constexpr const char* kPrivatePrefix = "work-";

// A directory left by a program that ended without removing it: nobody holds
// its lock, and it is not one being made just now.
bool Abandoned(const std::filesystem::path& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The minute covers the gap in CreateIn between making a directory and locking it, when a new
    // one looks unheld. A time in the future counts as new.
    const bool old = fstat(fd, &info) == 0 && info.st_uid == geteuid() &&
                     std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) >
                         std::chrono::minutes(1);
    // An exclusive lock is refused while any program holds its shared one. It is not even tried on
    // a directory that failed the tests above.
    const bool free = old && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

void RemoveAbandoned(const std::filesystem::path& parent) {
    std::error_code ec;
    // A parent that cannot be read ends the loop at once; cleaning up never stops a program from
    // starting.
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrivatePrefix, 0) == 0 && Abandoned(it->path())) {
            std::error_code ignored;
            // What cannot be removed now is left for a later start.
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
}

std::optional<std::filesystem::path> EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails this test too, since its first character is the terminating zero.
    if (!value || value[0] != '/') return std::nullopt;  // relative ones are to be ignored
    return std::filesystem::path(value);
}

}  // namespace

std::optional<PrivateWorkingDirectory> PrivateWorkingDirectory::CreateIn(const std::filesystem::path& base) {
    const std::filesystem::path parent = base / "pavio";
    std::error_code ec;
    // The error is not looked at: if base is still missing, the mkdir below fails and reports it.
    std::filesystem::create_directories(base, ec);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    // EEXIST says only that the name is taken, so this makes sure it is a real directory of this
    // user and not a link.
    if (lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return std::nullopt;
    RemoveAbandoned(parent);
    // mkdtemp replaces the six X in place, so `name` holds the real path afterwards.
    std::string name = (parent / kPrivatePrefix).string() + "XXXXXX";
    if (!mkdtemp(name.data())) return std::nullopt;  // made with mode 0700
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The shared lock marks the directory as in use to every later RemoveAbandoned.
    if (fd < 0 || flock(fd, LOCK_SH) != 0) {
        if (fd >= 0) close(fd);
        // Nothing has been put in the directory yet, so rmdir is enough.
        rmdir(name.c_str());
        return std::nullopt;
    }
    return PrivateWorkingDirectory(name, fd);
}

std::optional<PrivateWorkingDirectory> PrivateWorkingDirectory::Create() {
    // HOME is consulted only when this variable gives no path. If it is set but unusable, the next
    // choice is the runtime directory, not ~/.cache.
    std::optional<std::filesystem::path> cache = EnvironmentPath("XDG_CACHE_HOME");
    if (!cache)
        if (auto home = EnvironmentPath("HOME")) cache = *home / ".cache";
    // The cache first: exchange files can take hundreds of megabytes, and the
    // runtime directory is a small file system in memory.
    for (const auto& base : {cache, EnvironmentPath("XDG_RUNTIME_DIR")})
        if (base)
            if (auto directory = CreateIn(*base)) return directory;
    return std::nullopt;
}

PrivateWorkingDirectory::PrivateWorkingDirectory(PrivateWorkingDirectory&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd) {
    // A moved-from path has no guaranteed value. Left as it was, the old object's destructor could
    // delete the directory the new object now owns, and its descriptor would be closed twice.
    other.m_path.clear();
    other.m_fd = -1;
}

PrivateWorkingDirectory::~PrivateWorkingDirectory() {
    if (!m_path.empty()) {
        std::error_code ignored;
        // Removed while the lock is still held, so no starting program takes the directory for an
        // abandoned one meanwhile.
        std::filesystem::remove_all(m_path, ignored);
    }
    if (m_fd >= 0) close(m_fd);
}

}  // namespace pavio

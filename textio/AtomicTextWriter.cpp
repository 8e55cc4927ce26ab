#include "textio/AtomicTextWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "textio/EndingSignals.h"
#include "textio/SystemErrors.h"

namespace pavio::textio {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// The process's file creation mask, read once before any thread runs: reading
// it means setting it, which would race with files other threads create.
const mode_t kCreationMask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

void CloseLater(int fd) {
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error&) {
        close(fd);
    }
}

// Signals blocked on this thread for a scope.
class BlockedSignals {
public:
    explicit BlockedSignals(std::initializer_list<int> signals) {
        sigemptyset(&m_set);
        for (int s : signals) sigaddset(&m_set, s);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

    // Takes back the signals a failed call raised while they were blocked, so
    // that they do not strike once the scope ends.
    void Discard() {
        const timespec now{0, 0};
        while (sigtimedwait(&m_set, nullptr, &now) > 0) {}
    }

private:
    sigset_t m_set;
    sigset_t m_previous;
};

// ---- temporary files that a signal ending the process removes ----

// Names in fixed slots, which the handler reads without allocating or locking.
struct TemporarySlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};  // the name is complete and the file exists
    char path[PATH_MAX + 1];
};
constexpr int kTemporarySlots = 64;
TemporarySlot g_temporaries[kTemporarySlots];
PreviousHandlers g_previous;

void RemoveTemporaries(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    for (TemporarySlot& slot : g_temporaries)
        if (slot.armed.load()) unlink(slot.path);
    PassOnEndingSignal(g_previous, signal, info, context);
    errno = saved;
}

void InstallSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] { InstallEndingSignalHandler(RemoveTemporaries, g_previous); });
}

int RememberTemporary(const std::string& path) {
    if (path.size() > PATH_MAX) return -1;
    for (int k = 0; k < kTemporarySlots; ++k) {
        bool expected = false;
        if (!g_temporaries[k].taken.compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_temporaries[k].path, path.c_str(), path.size() + 1);
        g_temporaries[k].armed.store(true);
        return k;
    }
    return -1;
}

void ForgetTemporary(int& slot) {
    if (slot < 0) return;
    g_temporaries[slot].armed.store(false);
    g_temporaries[slot].taken.store(false);
    slot = -1;
}

// The file `path` names once its symbolic links are followed (the last one
// may name a file that does not exist yet); false, with `error` set, for a
// link that cannot be read or a chain of links without end.
bool FollowLinks(std::string path, std::string& destination, int& error) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            destination = std::move(path);
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.front() == '/') {
            path = std::move(link);
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    error = ELOOP;
    return false;
}

// Why a scratch file's name cannot be written over, when something other than a file stands there.
const char* NotRegularScratch(mode_t mode) {
    return S_ISFIFO(mode)   ? "non è un file regolare: è una FIFO"
           : S_ISCHR(mode)  ? "non è un file regolare: è un dispositivo a caratteri"
           : S_ISBLK(mode)  ? "non è un file regolare: è un dispositivo a blocchi"
           : S_ISSOCK(mode) ? "non è un file regolare: è un socket"
                            : "non è un file regolare: è un file speciale";
}

}  // namespace

AtomicTextWriter::AtomicTextWriter(std::string target, WriteTarget kind) : m_target(std::move(target)), m_kind(kind) {}

AtomicTextWriter::~AtomicTextWriter() { Discard(); }

void AtomicTextWriter::Fail(int error) {
    if (!m_error && !m_why) m_error = error ? error : EIO;
}

void AtomicTextWriter::Discard() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) unlink(m_temp.c_str());
    m_temp.clear();
    ForgetTemporary(m_guard);
}

std::string AtomicTextWriter::failure() const { return m_why ? m_why : ErrorText(m_error ? m_error : EIO); }

bool AtomicTextWriter::Open() {
    struct stat info {};
    bool exists = false;
    if (m_kind == WriteTarget::ScratchFile) {
        // The name itself is replaced: a link there is never followed, and the
        // program's scratch file is never a device or a FIFO, which could block it.
        m_destination = m_target;
        exists = lstat(m_destination.c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
        if (exists && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            m_why = NotRegularScratch(info.st_mode);
            return false;
        }
    } else {
        if (!FollowLinks(m_target, m_destination, m_error)) return false;
        exists = stat(m_destination.c_str(), &info) == 0;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO cannot be replaced by a file: the text goes into it.
        // Without blocking: opening a FIFO that nothing reads would wait for a reader.
        m_fd = open(m_destination.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            if (errno == ENXIO && S_ISFIFO(info.st_mode)) m_why = "è una FIFO che nessun programma sta leggendo";
            else if (errno == ENXIO && S_ISSOCK(info.st_mode)) m_why = "è un socket";
            else Fail(errno);
            return false;
        }
        // From here on writes wait for the reader, as writes into a pipe do.
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        m_direct = true;
        m_seekable = lseek(m_fd, 0, SEEK_CUR) >= 0;
    } else {
        // A file that may not be written is refused, as opening it for writing would be.
        if (exists && access(m_destination.c_str(), W_OK) != 0) {
            Fail(errno);
            return false;
        }
        InstallSignalCleanup();
        {
            // No signal may end the process between the file's creation and its noting.
            BlockedSignals blocked({SIGHUP, SIGINT, SIGQUIT, SIGTERM});
            m_temp = m_destination + ".pavio-XXXXXX";
            m_fd = mkstemp(m_temp.data());
            if (m_fd < 0 && errno == ENAMETOOLONG) {  // no room for the suffix: a name of its own beside it
                const std::size_t slash = m_destination.rfind('/');
                m_temp =
                    (slash == std::string::npos ? std::string() : m_destination.substr(0, slash + 1)) + ".pavio-XXXXXX";
                m_fd = mkstemp(m_temp.data());
            }
            if (m_fd < 0) {
                Fail(errno);
                m_temp.clear();
                return false;
            }
            m_guard = RememberTemporary(m_temp);
        }
        if (exists) {
            // The new file takes the old one's owner where the process may give it, and its permissions.
            if (info.st_uid != geteuid() || info.st_gid != getegid()) {
                const bool owned = fchown(m_fd, info.st_uid, info.st_gid) == 0 ||
                                   fchown(m_fd, static_cast<uid_t>(-1), info.st_gid) == 0;
                static_cast<void>(owned);  // where neither is allowed the file is the exporter's, as a new one is
            }
            fchmod(m_fd, info.st_mode & 07777);
            m_replacesFile = true;
        } else {
            // mkstemp creates the file private to its owner; give it the usual mode.
            fchmod(m_fd, 0666 & ~kCreationMask);
        }
    }
    m_buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (!m_buffer) {
        Fail(ENOMEM);
        Discard();
        return false;
    }
    m_cur = m_buffer.get();
    m_end = m_cur + kBufferSize;
    return true;
}

void AtomicTextWriter::WriteAll(const char* data, std::size_t size) {
    if (m_fd < 0 || m_error || m_why) return;  // after a failure nothing more is written
    // Past the file size limit (SIGXFSZ), or into a FIFO whose reader went
    // away (SIGPIPE), the kernel would end the process: blocked on this
    // thread, the signals leave only the write's own error.
    BlockedSignals blocked({SIGPIPE, SIGXFSZ});
    while (size > 0) {
        const ssize_t written = write(m_fd, data, size);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            Fail(written < 0 ? errno : EIO);
            blocked.Discard();
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicTextWriter::Flush() {
    if (!m_buffer) return;
    WriteAll(m_buffer.get(), static_cast<std::size_t>(m_cur - m_buffer.get()));
    m_cur = m_buffer.get();
}

void AtomicTextWriter::WriteDirect(std::string_view text) { WriteAll(text.data(), text.size()); }

void AtomicTextWriter::Overwrite(std::uint64_t offset, char c) {
    if (m_fd < 0) return;
    Flush();
    if (m_error || m_why) return;
    if (!m_seekable) {
        Fail(ESPIPE);
        return;
    }
    BlockedSignals blocked({SIGPIPE, SIGXFSZ});
    if (pwrite(m_fd, &c, 1, static_cast<off_t>(offset)) != 1) {
        Fail(errno);
        blocked.Discard();
    }
}

bool AtomicTextWriter::Commit() {
    if (m_fd < 0) return false;
    Flush();
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) Fail(errno);
    if (m_error || m_why) {
        Discard();
        return false;
    }
    if (m_direct) return true;
    // Replacing a large file frees its cached pages, which takes a while:
    // with the old file held open that happens when it is closed, elsewhere.
    const int replaced = m_replacesFile ? open(m_destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (std::rename(m_temp.c_str(), m_destination.c_str()) != 0) {
        Fail(errno);
        if (replaced >= 0) close(replaced);
        Discard();
        return false;
    }
    m_temp.clear();
    ForgetTemporary(m_guard);
    if (replaced >= 0) CloseLater(replaced);
    return true;
}

std::string WriteFailedMessage(const std::string& path, const std::string& reason, bool direct) {
    return "Errore!! Scrittura del file\n " + path + "\nnon riuscita (" + reason +
           "): " + (direct ? "il testo può esservi stato scritto solo in parte" : "il file non è stato salvato");
}

}  // namespace pavio::textio

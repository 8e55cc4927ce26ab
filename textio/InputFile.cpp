#include "textio/InputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/SystemErrors.h"

namespace pavio::textio {
namespace {

// The mappings being read. A file cut short under its mapping raises SIGBUS
// on the first page past its new end; the handler puts a page of zeros there
// and notes it, so that the reader finishes and its caller can tell.
struct GuardedMapping {
    std::atomic<const char*> begin{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> shrank{false};
};
constexpr int kGuards = 64;
GuardedMapping g_guards[kGuards];
// Marks a slot taken before its range is set, so that the handler never sees a half-set one.
const char* const kClaimed = reinterpret_cast<const char*>(1);
struct sigaction g_previousBus;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const char* address = static_cast<const char*>(info->si_addr);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (GuardedMapping& guard : g_guards) {
        const char* begin = guard.begin.load();
        if (!begin || begin == kClaimed || address < begin || address >= begin + guard.size.load()) continue;
        void* at = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
        if (mmap(at, page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            guard.shrank.store(true);
            return;
        }
    }
    // Not one of ours: what would have happened without this handler.
    if ((g_previousBus.sa_flags & SA_SIGINFO) && g_previousBus.sa_sigaction) {
        g_previousBus.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN && g_previousBus.sa_handler) {
        g_previousBus.sa_handler(signal);
        return;
    }
    std::signal(SIGBUS, SIG_DFL);  // returning re-runs the access, which now ends the process as it would have
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousBus);
    });
}

int Guard(const char* begin, std::size_t size) {
    InstallBusHandler();
    for (int k = 0; k < kGuards; ++k) {
        const char* expected = nullptr;
        if (!g_guards[k].begin.compare_exchange_strong(expected, kClaimed)) continue;
        g_guards[k].size.store(size);
        g_guards[k].shrank.store(false);
        g_guards[k].begin.store(begin);
        return k;
    }
    return -1;
}

struct Descriptor {
    int fd;
    ~Descriptor() { close(fd); }
};

}  // namespace

InputFile::~InputFile() { Release(); }

void InputFile::Release() {
    if (m_guard >= 0) {
        munmap(const_cast<char*>(m_data), m_size);
        g_guards[m_guard].begin.store(nullptr);
    }
    m_guard = -1;
    m_shrank = false;
    m_copy.reset();
    m_data = nullptr;
    m_size = 0;
}

std::string ShrankWhileReadMessage(const std::string& fileName) {
    return "Errore!! Il file " + fileName + " è stato accorciato mentre veniva letto: riprovare";
}

bool InputFile::intact() const { return !m_shrank && (m_guard < 0 || !g_guards[m_guard].shrank.load()); }

namespace {

// What stands at a path instead of a regular file.
const char* NotRegular(mode_t mode) {
    return S_ISFIFO(mode)   ? "è una FIFO"
           : S_ISCHR(mode)  ? "è un dispositivo a caratteri"
           : S_ISBLK(mode)  ? "è un dispositivo a blocchi"
           : S_ISSOCK(mode) ? "è un socket"
                            : "è un file speciale";
}

// Opens `path` for reading without waiting for a FIFO's writer; -1 with errno set.
int OpenToRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

}  // namespace

bool IsReadableFile(const std::string& path, std::string& reason) {
    const int fd = OpenToRead(path);
    if (fd < 0) {
        reason = ErrorText(errno);
        return false;
    }
    const Descriptor closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) reason = ErrorText(errno);
    else if (S_ISDIR(info.st_mode)) reason = ErrorText(EISDIR);
    else if (!S_ISREG(info.st_mode)) reason = std::string("non è un file regolare: ") + NotRegular(info.st_mode);
    else return true;
    return false;
}

void WillReadWhole(std::string_view text) {
    if (text.empty()) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(text.data()) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
    // Whatever fails here (an older kernel, a file cut short) is only left to be faulted in as it is read.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ);
}

std::string InputFile::reason() const {
    if (m_notRegular) return std::string("non è un file regolare: ") + m_notRegular;
    return ErrorText(m_error);
}

bool InputFile::Open(const std::string& path) {
    Release();
    m_error = 0;
    m_notRegular = nullptr;
    // Without blocking: opening a FIFO for reading would wait for a writer.
    const int fd = OpenToRead(path);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    const Descriptor closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        m_error = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        m_error = EISDIR;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        m_notRegular = NotRegular(info.st_mode);
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > 0) {
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<const char*>(p);
            m_size = size;
            m_guard = Guard(m_data, m_size);
            if (m_guard < 0) {  // too many files open at once to watch this one: read it instead
                munmap(p, size);
                m_data = nullptr;
                m_size = 0;
            } else {
                madvise(p, size, MADV_SEQUENTIAL);
                return true;
            }
        }
    }
    // A file that cannot be mapped is copied, as much of it as its size said
    // (what it gains meanwhile is not read, so memory stays bounded).
    try {
        m_copy.reset(new char[size + 1]);
    } catch (const std::bad_alloc&) {
        m_error = ENOMEM;
        return false;
    }
    while (m_size < size) {
        const ssize_t got = read(fd, m_copy.get() + m_size, size - m_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            m_copy.reset();
            m_size = 0;
            return false;
        }
        if (got == 0) {
            m_shrank = true;  // cut short while it was read
            break;
        }
        m_size += static_cast<std::size_t>(got);
    }
    m_data = m_copy.get();
    return true;
}

}  // namespace pavio::textio

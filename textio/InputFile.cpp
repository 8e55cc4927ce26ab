#include "textio/InputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    m_copy.reset();
    m_data = nullptr;
    m_size = 0;
}

std::string ShrankWhileReadMessage(const std::string& fileName) {
    return "Errore!! Il file " + fileName + " è stato accorciato mentre veniva letto: riprovare";
}

bool InputFile::intact() const { return m_guard < 0 || !g_guards[m_guard].shrank.load(); }

bool InputFile::Open(const std::string& path) {
    Release();
    m_error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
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
    // Files that cannot be mapped, or that tell no size (pipes, /proc), are read to their end.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    try {
        m_copy.reset(new char[capacity]);
    } catch (const std::bad_alloc&) {
        m_error = ENOMEM;
        return false;
    }
    for (;;) {
        if (m_size == capacity) {
            try {
                std::unique_ptr<char[]> grown(new char[capacity * 2]);
                std::memcpy(grown.get(), m_copy.get(), m_size);
                m_copy = std::move(grown);
                capacity *= 2;
            } catch (const std::bad_alloc&) {
                m_error = ENOMEM;
                m_copy.reset();
                m_size = 0;
                return false;
            }
        }
        const ssize_t got = read(fd, m_copy.get() + m_size, capacity - m_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            m_copy.reset();
            m_size = 0;
            return false;
        }
        if (got == 0) break;
        m_size += static_cast<std::size_t>(got);
    }
    m_data = m_copy.get();
    return true;
}

}  // namespace pavio::textio

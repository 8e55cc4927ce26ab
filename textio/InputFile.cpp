#include "textio/InputFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavio::textio {

bool InputFile::Open(const std::string& path) {
    m_data.reset();
    m_size = 0;
    m_error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        m_error = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        m_error = EISDIR;
        return false;
    }
    // Room for what the file holds now; a file that grows while read, or
    // that tells no size (a pipe, /proc), is read on to its end.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    try {
        m_data.reset(new char[capacity]);
    } catch (const std::bad_alloc&) {
        m_error = ENOMEM;
        return false;
    }
    for (;;) {
        if (m_size == capacity) {
            try {
                std::unique_ptr<char[]> grown(new char[capacity * 2]);
                std::memcpy(grown.get(), m_data.get(), m_size);
                m_data = std::move(grown);
                capacity *= 2;
            } catch (const std::bad_alloc&) {
                m_error = ENOMEM;
                return false;
            }
        }
        const ssize_t got = read(fd, m_data.get() + m_size, capacity - m_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        if (got == 0) break;
        m_size += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace pavio::textio

#include "textio/AtomicTextWriter.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

AtomicTextWriter::AtomicTextWriter(std::string target) : m_target(std::move(target)) {}

AtomicTextWriter::~AtomicTextWriter() {
    if (m_file) {
        std::fclose(m_file);
        std::remove(m_temp.c_str());
    }
}

bool AtomicTextWriter::Open() {
    struct stat info {};
    if (stat(m_target.c_str(), &info) == 0) {
        // A directory cannot be replaced by a file; a file that may not be
        // written is refused, as opening it for writing would be.
        if (S_ISDIR(info.st_mode) || access(m_target.c_str(), W_OK) != 0) return false;
    }
    m_temp = m_target + ".pavio-XXXXXX";
    const int fd = mkstemp(m_temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file private to its owner; give it the usual mode.
    fchmod(fd, 0666 & ~kCreationMask);
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        std::remove(m_temp.c_str());
        return false;
    }
    m_buffer.reset(new char[kBufferSize]);
    m_cur = m_buffer.get();
    m_end = m_cur + kBufferSize;
    return true;
}

void AtomicTextWriter::Flush() {
    if (!m_file) return;
    const auto size = static_cast<std::size_t>(m_cur - m_buffer.get());
    if (size && std::fwrite(m_buffer.get(), 1, size, m_file) != size) m_failed = true;
    m_cur = m_buffer.get();
}

void AtomicTextWriter::WriteDirect(std::string_view text) {
    if (m_file && std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_failed = true;
}

void AtomicTextWriter::Overwrite(std::uint64_t offset, char c) {
    if (!m_file) return;
    Flush();
    if (std::fflush(m_file) != 0 || pwrite(fileno(m_file), &c, 1, static_cast<off_t>(offset)) != 1) m_failed = true;
}

bool AtomicTextWriter::Commit() {
    if (!m_file) return false;
    Flush();
    bool ok = !m_failed && std::fflush(m_file) == 0;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    // Replacing a large file frees its cached pages, which takes a while:
    // with the old file held open that happens when it is closed, elsewhere.
    const int replaced = ok ? open(m_target.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0) {
        if (replaced >= 0) CloseLater(replaced);
        return true;
    }
    if (replaced >= 0) close(replaced);
    std::remove(m_temp.c_str());
    return false;
}

std::string WriteFailedMessage(const std::string& path) {
    return "Errore!! Scrittura del file\n " + path + "\nnon riuscita: il file non è stato salvato";
}

}  // namespace pavio::textio

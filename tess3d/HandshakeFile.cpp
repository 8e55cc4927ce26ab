/*
 * Writes and reads the single integer of the handshake file. ReadHandshake takes in at most 256
 * bytes and leaves their meaning to ParseHandshake; a file it cannot read gives nullopt, while an
 * empty one gives kPendingCode.
 */
#include "tess3d/HandshakeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/AtomicTextWriter.h"
#include "textio/TextSplit.h"

namespace pavio::tess3d {

bool WriteHandshake(const std::string& path, int code, std::string* failure) {
    textio::AtomicTextWriter out(path, textio::WriteTarget::ScratchFile);
    if (out.Open()) {
        out.PutInt(code);
        if (out.Commit()) return true;
    }
    if (failure) *failure = out.failure();
    return false;
}

int ParseHandshake(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() && textio::IsBlank(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p == text.size() || text[p] < '0' || text[p] > '9') return kPendingCode;
    long long value = 0;
    // The cap at INT_MAX + 1 keeps the next multiplication far inside long long, however many
    // digits follow. "99999999999" stops at 2147483648 and is clamped to 2147483647; with a minus
    // sign it gives exactly INT_MIN.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        value = std::min<long long>(value * 10 + (text[p] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::optional<int> ReadHandshake(const std::string& path) {
    // Never waiting for a FIFO's writer, never through a link: only a file holds a code.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Asked of the open descriptor, so the answer holds for the file being read even if the path
    // is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    // A code is a few characters; blanks before it are rare, and a file that
    // long holds no code anyway.
    char buffer[256];
    std::size_t size = 0;
    bool failed = false;
    // One read may give fewer bytes than asked for, so it goes on until the end of the file or a
    // full buffer.
    while (size < sizeof buffer) {
        const ssize_t got = read(fd, buffer + size, sizeof buffer - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    if (failed) return std::nullopt;
    return ParseHandshake(std::string_view(buffer, size));
}

}  // namespace pavio::tess3d

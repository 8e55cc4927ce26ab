// The handshake file "swap.tmp" that Pavio and the tetrahedralizer share: it
// holds -999 while the tetrahedralizer works, then its result code ("%d", no
// line end). Both programs link it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pavio::tess3d {

inline constexpr int kPendingCode = -999;
inline constexpr const char* kHandshakeFile = "swap.tmp";

// Writes `code` with "%d" and no line end, under a temporary name renamed into
// place, so a reader sees the old content or the new, never half; a link at
// `path` is replaced, not followed, and anything but a file there is refused.
// False when it cannot be written, with `failure` (when given) telling why in Italian.
bool WriteHandshake(const std::string& path, int code, std::string* failure = nullptr);

// The first integer of `text` as "%d" reads it (blanks, an optional sign, digits;
// beyond the 32-bit range it saturates); kPendingCode when there is none.
int ParseHandshake(std::string_view text);
// The code in the file at `path`; nothing when it cannot be opened or read, or
// is not a regular file (a FIFO is never waited for).
std::optional<int> ReadHandshake(const std::string& path);

}  // namespace pavio::tess3d

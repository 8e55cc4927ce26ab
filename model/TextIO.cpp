#include "model/TextIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavio {

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(file, std::fclose);
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    content.clear();
    if (S_ISREG(info.st_mode)) {
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = std::fread(content.data(), 1, content.size(), file);
        content.resize(got);
    }
    // Files that grow while read, and pipes, are read to their end.
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    return !std::ferror(file);
}

std::size_t NumberScanner::LineAt(std::size_t pos) const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

void NumberScanner::Fail(const std::string& expected) const {
    throw FileFormatError("Errore!! Il file " + file_ + " non è valido alla riga " +
                          std::to_string(LineAt(tokenStart_)) + ": atteso " + expected);
}

void NumberScanner::CheckRoom(std::int64_t count, std::int64_t minBytes, const char* what) const {
    // Each item needs its digits and a separator, except that the very last may end the file.
    const auto room = static_cast<std::int64_t>(Remaining()) + 1;
    if (count > 0 && count > room / minBytes)
        throw FileFormatError("Errore!! Il file " + file_ + " non è valido alla riga " +
                              std::to_string(LineAt(tokenStart_)) + ": " + what + " (" +
                              std::to_string(count) + ") è maggiore di quanto il file possa contenere");
}

std::string_view NumberScanner::NextToken(const char* what) {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    tokenStart_ = pos_;
    if (pos_ == text_.size()) Fail(std::string(what) + ", trovata la fine del file");
    std::size_t end = pos_;
    while (end < text_.size() && !IsBlank(text_[end])) ++end;
    std::string_view token = text_.substr(pos_, end - pos_);
    pos_ = end;
    return token;
}

std::int32_t NumberScanner::Int(const char* what) {
    std::string_view token = NextToken(what);
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        Fail(std::string(what) + " (un numero intero), trovato \"" + std::string(token.substr(0, 40)) + "\"");
    return value;
}

float NumberScanner::Float(const char* what) {
    std::string_view token = NextToken(what);
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range saturates as formatted input does (to infinity or to zero).
    if (ec == std::errc::result_out_of_range && ptr == digits.data() + digits.size()) {
        value = std::strtof(std::string(digits).c_str(), nullptr);
        ec = std::errc();
    }
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        Fail(std::string(what) + " (un numero), trovato \"" + std::string(token.substr(0, 40)) + "\"");
    return value;
}

bool NumberScanner::AtEnd() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ == text_.size();
}

namespace {
constexpr std::size_t kBufferSize = 1 << 20;

char* PutDecimal(std::uint64_t value, char* out) { return std::to_chars(out, out + 24, value).ptr; }
}  // namespace

char* FormatFixed6(float value, char* out) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t exponentBits = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (exponentBits == 0xFF)  // infinities and NaNs
        return std::to_chars(out, out + 64, static_cast<double>(value), std::chars_format::fixed, 6).ptr;
    if (bits >> 31) *out++ = '-';
    // |value| = mantissa * 2^exponent exactly.
    std::uint64_t mantissa = exponentBits ? (fraction | 0x800000u) : fraction;
    int exponent = exponentBits ? static_cast<int>(exponentBits) - 150 : -149;
    std::uint64_t micro;  // |value| * 10^6, rounded half to even like printf
    if (exponent >= 0) {
        if (exponent > 14)  // beyond 2^38: let the library print the long integer part
            return std::to_chars(out, out + 63, static_cast<double>(bits >> 31 ? -value : value),
                                 std::chars_format::fixed, 6).ptr;
        micro = (mantissa << exponent) * 1000000u;
    } else {
        const int shift = -exponent;
        const std::uint64_t scaled = mantissa * 1000000u;  // < 2^44
        if (shift >= 45) {
            micro = 0;  // below half a millionth
        } else {
            micro = scaled >> shift;
            const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (micro & 1))) ++micro;
        }
    }
    out = PutDecimal(micro / 1000000u, out);
    *out++ = '.';
    std::uint64_t fractionDigits = micro % 1000000u;
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fractionDigits % 10);
        fractionDigits /= 10;
    }
    return out + 6;
}

AtomicTextWriter::AtomicTextWriter(std::string target) : target_(std::move(target)) {}

AtomicTextWriter::~AtomicTextWriter() {
    if (file_) {
        std::fclose(file_);
        std::remove(temp_.c_str());
    }
    delete[] buffer_;
}

bool AtomicTextWriter::Open() {
    // A target that exists but may not be written is refused, as opening it for writing would be.
    if (access(target_.c_str(), F_OK) == 0 && access(target_.c_str(), W_OK) != 0) return false;
    temp_ = target_ + ".pavio-XXXXXX";
    int fd = mkstemp(temp_.data());
    if (fd < 0) return false;
    // mkstemp creates the file private to its owner; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        std::remove(temp_.c_str());
        return false;
    }
    buffer_ = new char[kBufferSize];
    cur_ = buffer_;
    end_ = buffer_ + kBufferSize;
    return true;
}

void AtomicTextWriter::Flush(std::size_t /*needed*/) {
    if (!file_) return;
    const std::size_t size = static_cast<std::size_t>(cur_ - buffer_);
    if (size && std::fwrite(buffer_, 1, size, file_) != size) failed_ = true;
    cur_ = buffer_;
}

void AtomicTextWriter::WriteDirect(std::string_view text) {
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

bool AtomicTextWriter::Commit() {
    if (!file_) return false;
    Flush(0);
    bool ok = !failed_ && std::fflush(file_) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) return true;
    std::remove(temp_.c_str());
    return false;
}

std::string WriteFailedMessage(const std::string& path) {
    return "Errore!! Scrittura del file\n " + path + "\nnon riuscita: il file non è stato salvato";
}

}  // namespace pavio

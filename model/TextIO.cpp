/*
 * Reads text files whole, picks numbers out of text, and writes files that take their final name
 * only when complete. A NumberScanner cuts the text at blanks and converts each token; floats try
 * a quick exact path before the general routine, and a token that does not convert throws a
 * FileFormatError with its line. Written text gathers in a buffer, goes to a temporary file and is
 * renamed over the target by Commit, so Open must succeed before anything is put.
 */
#include "model/TextIO.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavio {

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(file, std::fclose);
    struct stat info {};
    // A directory can be opened for reading, so the type is checked before `content` is touched; a
    // failure up to here leaves the caller's string as it was.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    content.clear();
    if (S_ISREG(info.st_mode)) {
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = std::fread(content.data(), 1, content.size(), file);
        // The file may have shrunk since fstat, so the string is cut to what was really read.
        content.resize(got);
    }
    // Files that grow while read, and pipes, are read to their end.
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    // An error ends the loop just as the end of the file does, and only this check tells them
    // apart. After an error `content` holds the part read so far.
    return !std::ferror(file);
}

FileContent::~FileContent() {
    // Views returned by text() point into this mapping, so they must not outlive the object.
    if (mapped_) munmap(mapped_, size_);
}

bool FileContent::Open(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return false;
    }
    // mmap refuses a length of 0, so an empty file takes the reading path along with pipes and
    // devices.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        void* p = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // A mapping stays valid after its descriptor is closed, so only the address and size are
        // kept.
        close(fd);
        if (p == MAP_FAILED) return ReadWholeFile(path, copy_);
        mapped_ = static_cast<char*>(p);
        size_ = static_cast<std::size_t>(info.st_size);
        madvise(mapped_, size_, MADV_SEQUENTIAL);
        return true;
    }
    close(fd);
    return ReadWholeFile(path, copy_);
}

std::size_t NumberScanner::LineAt(std::size_t pos) const {
    // Counts the line feeds before `pos`, so the first line is 1. The cost grows with `pos`, which
    // matters little as only failures ask for a line.
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

void NumberScanner::Fail(const std::string& expected) const {
    throw FileFormatError("Errore!! Il file " + file_ + " non è valido alla riga " +
                          std::to_string(LineAt(tokenStart_)) + ": atteso " + expected);
}

void NumberScanner::CheckRoom(std::int64_t count, std::int64_t minBytes, const char* what) const {
    // Each item needs its digits and a separator, except that the very last may end the file.
    const auto room = static_cast<std::int64_t>(Remaining()) + 1;
    // Dividing keeps a huge count from overflowing a product. With "1 2 3" left the room is 6, so
    // at 2 bytes each 3 items pass and 4 fail. A count of zero or less passes; `minBytes` must not
    // be 0.
    if (count > 0 && count > room / minBytes)
        throw FileFormatError("Errore!! Il file " + file_ + " non è valido alla riga " +
                              std::to_string(LineAt(tokenStart_)) + ": " + what + " (" +
                              std::to_string(count) + ") è maggiore di quanto il file possa contenere");
}

std::string_view NumberScanner::NextToken(const char* what) {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    // Set before the check for the end, so that a file ending too early is reported at the line
    // where it ends.
    tokenStart_ = pos_;
    if (pos_ == text_.size()) Fail(std::string(what) + ", trovata la fine del file");
    std::size_t end = pos_;
    while (end < text_.size() && !IsBlank(text_[end])) ++end;
    std::string_view token = text_.substr(pos_, end - pos_);
    pos_ = end;
    return token;
}

namespace {
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace

// The common plain decimals ("-12.345678", "3", "1e-3") converted exactly without
// the general algorithm: w and 10^e are exact doubles, so w * 10^e or w / 10^e is
// the correctly rounded double; rounding that to float equals rounding the decimal
// to float unless the double sits exactly on a float midpoint, which is refused.
// Returns false (leaving `end` alone) whenever the general conversion is needed.
bool ParsePlainDecimal(const char* p, const char* last, float& value, const char*& end) {
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) negative = (*p++ == '-');
    std::uint64_t w = 0;
    int exponent = 0;
    const char* start = p;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned>(*p++ - '0');
    int digits = static_cast<int>(p - start);
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10) w = w * 10 + static_cast<unsigned>(*p++ - '0');
        exponent = -static_cast<int>(p - fraction);
        // The exponent is minus the number of fraction digits here, so this adds them:
        // "-12.345678" has 2 + 6 = 8 digits, w = 12345678 and exponent -6.
        digits -= exponent;
    }
    // More than 19 digits may have wrapped w; none at all is not a number.
    if (digits == 0 || digits > 19) return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != last && (*p == '-' || *p == '+')) negativeExponent = (*p++ == '-');
        if (p == last || static_cast<unsigned char>(*p - '0') >= 10) return false;
        int e = 0;
        while (p != last && static_cast<unsigned char>(*p - '0') < 10) {
            // Stops long before `e` could overflow; such an exponent is outside the table anyway.
            if (e > 1000) return false;
            e = e * 10 + (*p++ - '0');
        }
        exponent += negativeExponent ? -e : e;
    }
    // Integers up to 2^53 and powers of ten up to 10^22 are exact in a double, so the single
    // operation below is the only rounding.
    if (w > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    double d = static_cast<double>(w);
    d = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
    // Subnormal floats keep fewer bits, so the test of 29 dropped bits would not fit them. Zero is
    // let through and keeps its sign.
    if (d != 0.0 && (d < 1.1754943508222875e-38 || d > 3.4028234663852886e38)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // A double has 52 fraction bits and a float 23, which leaves 29 to drop. For 16777217 they
    // equal `half`, the difference below is 1 and the value is refused. Under half - 1 the
    // unsigned difference wraps to a large number and passes.
    const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
    constexpr std::uint64_t half = std::uint64_t{1} << 28;
    if (dropped - (half - 1) <= 2) return false;  // on or next to a float midpoint
    value = static_cast<float>(negative ? -d : d);
    end = p;
    return true;
}


bool ParseFloatToken(const char* first, const char* last, float& value) {
    const char* end = nullptr;
    // The quick path can succeed on the front part of a token, so its result counts only when it
    // reached `last`.
    if (ParsePlainDecimal(first, last, value, end) && end == last) return true;
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Checked before the range error, so that a token with trailing characters is refused even
    // when its number is too large.
    if (ptr != last || first == last) return false;
    if (ec == std::errc::result_out_of_range) {
        // Formatted input saturates to infinity or zero; strtof in the C locale says which.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        // from_chars leaves `value` unset in this case; here "1e50" becomes infinity and "1e-50"
        // zero. The copy supplies the terminating null that strtof_l needs.
        value = strtof_l(std::string(first, last).c_str(), nullptr, cLocale);
        return true;
    }
    return ec == std::errc();
}

bool ParseIntToken(const char* first, const char* last, std::int32_t& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    // The loop stops at 11 digits, so `v` cannot overflow, and more than 10 digits are refused
    // afterwards, leading zeros included.
    std::int64_t v = 0;
    while (p != last && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 11) v = v * 10 + (*p++ - '0');
    if (p != last || p == digits || p - digits > 10) return false;
    v = negative ? -v : v;
    // "-2147483648" passes and "2147483648" does not.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

float NumberScanner::Float(const char* what) {
    std::string_view token = NextToken(what);
    float value;
    // `value` is set whenever the parser returns true, and Fail never returns, so it is not read
    // unset.
    if (!ParseFloatToken(token.data(), token.data() + token.size(), value))
        Fail(std::string(what) + " (un numero), trovato \"" + std::string(token.substr(0, 40)) + "\"");
    return value;
}

std::int32_t NumberScanner::Int(const char* what) {
    std::string_view token = NextToken(what);
    std::int32_t value;
    if (!ParseIntToken(token.data(), token.data() + token.size(), value))
        Fail(std::string(what) + " (un numero intero), trovato \"" + std::string(token.substr(0, 40)) + "\"");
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

// Counts in whole millionths with integers: 1.5 is 12582912 * 2^-23, `micro` becomes 1500000, and
// the parts 1 and 500000 print as "1.500000".
char* FormatFixed6(float value, char* out) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t exponentBits = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    // Handled before the sign is written, because to_chars puts its own minus before an infinity.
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
        // The mantissa is below 2^24 and the shift at most 14, so the product stays below 2^58 and
        // fits.
        micro = (mantissa << exponent) * 1000000u;
    } else {
        const int shift = -exponent;
        const std::uint64_t scaled = mantissa * 1000000u;  // < 2^44
        // `scaled` is below 2^44, which is less than half of 2^45, so the result rounds to 0.
        if (shift >= 45) {
            micro = 0;  // below half a millionth
        } else {
            micro = scaled >> shift;
            const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            // 0.0078125 gives 7812 with `rest` equal to `half`; 7812 is even, so it stays and
            // prints as "0.007812".
            if (rest > half || (rest == half && (micro & 1))) ++micro;
        }
    }
    out = PutDecimal(micro / 1000000u, out);
    *out++ = '.';
    std::uint64_t fractionDigits = micro % 1000000u;
    // Filled from the right, so leading zeros are kept: 7812 becomes "007812".
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fractionDigits % 10);
        fractionDigits /= 10;
    }
    return out + 6;
}

AtomicTextWriter::AtomicTextWriter(std::string target) : target_(std::move(target)) {}

AtomicTextWriter::~AtomicTextWriter() {
    // Commit clears file_, so a file still open here was never committed and its temporary copy is
    // removed.
    if (file_) {
        std::fclose(file_);
        std::remove(temp_.c_str());
    }
    delete[] buffer_;
}

bool AtomicTextWriter::Open() {
    // A target that exists but may not be written is refused, as opening it for writing would be.
    if (access(target_.c_str(), F_OK) == 0 && access(target_.c_str(), W_OK) != 0) return false;
    // Beside the target, so that the rename in Commit stays within one file system.
    temp_ = target_ + ".pavio-XXXXXX";
    int fd = mkstemp(temp_.data());
    if (fd < 0) return false;
    // mkstemp creates the file private to its owner; give it the usual mode.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one is put back at once.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        // Without a stream nothing else owns the descriptor, so it is closed by hand.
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
    // failed_ is never cleared, so one short write in the middle still makes Commit refuse the
    // file.
    if (size && std::fwrite(buffer_, 1, size, file_) != size) failed_ = true;
    cur_ = buffer_;
}

void AtomicTextWriter::WriteDirect(std::string_view text) {
    // Put flushes the buffer before it comes here, which keeps this text behind what was put
    // earlier.
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

bool AtomicTextWriter::Commit() {
    if (!file_) return false;
    Flush(0);
    bool ok = !failed_ && std::fflush(file_) == 0;
    // Closed even after a failure, and the result counts, since closing can report a late write
    // error.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    // The rename replaces the old target in one step; up to here it has kept its former content.
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) return true;
    std::remove(temp_.c_str());
    return false;
}

std::string WriteFailedMessage(const std::string& path) {
    return "Errore!! Scrittura del file\n " + path + "\nnon riuscita: il file non è stato salvato";
}

}  // namespace pavio

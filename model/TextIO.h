// Fast, checked reading and writing of the plain-text exchange files.
// Readers take the whole file into memory and parse it with from_chars;
// writers format with to_chars into a large buffer and replace the target
// only once everything was written. Results equal formatted input ("%d",
// "%f") and "%f" output, whatever the user's locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pavio {

// A file's content that does not match its format; `what()` is the Italian
// text shown to the person, naming the file and the line.
class FileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// A file's whole content, mapped read-only when it is a regular file (no copy),
// read into memory otherwise (pipes, devices).
class FileContent {
public:
    FileContent() = default;
    ~FileContent();
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    bool Open(const std::string& path);  // false when it cannot be opened or read
    std::string_view text() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(copy_); }

private:
    char* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;
};

// Reads whitespace-separated numbers as formatted input does: blanks, tabs,
// CR and LF are interchangeable separators.
class NumberScanner {
public:
    NumberScanner(std::string_view text, std::string fileName) : text_(text), pos_(0), file_(std::move(fileName)) {}

    // `what` names the expected item in the error message ("il numero dei punti").
    std::int32_t Int(const char* what);
    float Float(const char* what);
    bool AtEnd();  // only whitespace left
    std::size_t Remaining() const { return text_.size() - pos_; }
    std::string_view text() const { return text_; }
    std::size_t position() const { return pos_; }
    void SetPosition(std::size_t pos) { pos_ = pos; }

    // Throws a FileFormatError at the current position.
    [[noreturn]] void Fail(const std::string& expected) const;
    // Fails unless `count` items of at least `minBytes` characters each can still follow.
    void CheckRoom(std::int64_t count, std::int64_t minBytes, const char* what) const;

private:
    std::string_view NextToken(const char* what);
    std::size_t LineAt(std::size_t pos) const;

    std::string_view text_;
    std::size_t pos_;
    std::size_t tokenStart_ = 0;
    std::string file_;
};

// Writes what printf("%f", (double)value) writes, into `out` (room for 64
// characters); returns the end. Exact, and several times faster than printf.
char* FormatFixed6(float value, char* out);

// The common plain decimals ("-12.345678", "3", "1e-3") at `first`, converted
// exactly to the nearest float without the general algorithm; `end` is set past
// the number. False, with nothing set, where the general conversion is needed.
bool ParsePlainDecimal(const char* first, const char* last, float& value, const char*& end);

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Formats into a buffer that is flushed to a temporary file beside the target;
// Commit() renames it into place. Without Commit() the target is untouched.
class AtomicTextWriter {
public:
    explicit AtomicTextWriter(std::string target);
    ~AtomicTextWriter();
    AtomicTextWriter(const AtomicTextWriter&) = delete;
    AtomicTextWriter& operator=(const AtomicTextWriter&) = delete;

    bool Open();  // false when the file cannot be created
    void Put(std::string_view text) {
        if (end_ - cur_ < static_cast<std::ptrdiff_t>(text.size())) Flush(text.size());
        if (static_cast<std::size_t>(end_ - cur_) < text.size()) { WriteDirect(text); return; }
        std::char_traits<char>::copy(cur_, text.data(), text.size());
        cur_ += text.size();
    }
    void Put(char c) {
        if (cur_ == end_) Flush(1);
        *cur_++ = c;
    }
    void PutInt(std::int64_t value) {
        Reserve(24);
        cur_ = std::to_chars(cur_, end_, value).ptr;
    }
    // "%f": fixed notation, six decimals, of the float widened to double.
    void PutFixed6(float value) {
        Reserve(64);
        cur_ = FormatFixed6(value, cur_);
    }
    void Reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - cur_) < bytes) Flush(bytes);
    }
    bool Commit();  // false on any write, flush or rename failure

private:
    void Flush(std::size_t needed);
    void WriteDirect(std::string_view text);

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    char* buffer_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
};

// The message shown when a write did not complete.
std::string WriteFailedMessage(const std::string& path);

}  // namespace pavio

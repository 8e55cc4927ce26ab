// Opening and sizing a file to read: its whole content in memory. A regular
// file is mapped rather than copied; should it be cut short while it is read,
// the missing part reads as zero bytes instead of ending the process, and
// intact() says so afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pavio::textio {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads the whole file; false when it cannot be opened or read, with
    // error() telling why (an errno value).
    bool Open(const std::string& path);

    std::string_view text() const { return {m_data, m_size}; }
    int error() const { return m_error; }
    // False when the file shrank while it was mapped: what was read then is not its content.
    bool intact() const;

private:
    void Release();

    const char* m_data = nullptr;
    std::size_t m_size = 0;
    int m_error = 0;
    int m_guard = -1;                  // slot of the mapping among the guarded ones
    std::unique_ptr<char[]> m_copy;    // what was read of a file that cannot be mapped
};

// The message for a file that was not intact once read.
std::string ShrankWhileReadMessage(const std::string& fileName);

}  // namespace pavio::textio

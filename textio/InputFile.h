// Opening and sizing a file to read: its whole content in memory. Only
// regular files are read: a device, a FIFO or a socket may never end or may
// block, so they are refused. A file is mapped rather than copied; should it
// be cut short while it is read, the missing part reads as zero bytes instead
// of ending the process, and intact() says so afterwards.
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

    // Reads the whole file; false when it cannot be opened or read, or is
    // not a regular file, with error() and reason() telling why.
    bool Open(const std::string& path);

    std::string_view text() const { return {m_data, m_size}; }
    // The errno value of the failure; 0 when the file opened but is not a regular file.
    int error() const { return m_error; }
    // Why Open failed, in Italian ("file o cartella inesistente", "è una FIFO").
    std::string reason() const;
    // False when the file shrank while it was mapped: what was read then is not its content.
    bool intact() const;

private:
    void Release();

    const char* m_data = nullptr;
    std::size_t m_size = 0;
    int m_error = 0;
    const char* m_notRegular = nullptr;  // what stands at the path instead of a regular file
    int m_guard = -1;                    // slot of the mapping among the guarded ones
    std::unique_ptr<char[]> m_copy;      // what was read of a file that cannot be mapped
    bool m_shrank = false;               // the copy ended before the file's size
};

// Whether `path` names a regular file that can be opened for reading,
// found without reading it or waiting; false with `reason` telling why, in Italian.
bool IsReadableFile(const std::string& path, std::string& reason);

// Maps in at once the pages of `text` (a file's mapped content, once its first
// bytes were found right), so that its reading faults no page on the way; a
// file whose first bytes are refused never costs more than those pages.
void WillReadWhole(std::string_view text);

// The message for a file that was not intact once read.
std::string ShrankWhileReadMessage(const std::string& fileName);

}  // namespace pavio::textio

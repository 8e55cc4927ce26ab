// Opening and sizing a file to read: its whole content in memory, read with
// the system's own calls (a file mapped instead could end the process if it
// were cut short meanwhile).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pavio::textio {

class InputFile {
public:
    // Reads the whole file; false when it cannot be opened or read, with
    // error() telling why (an errno value).
    bool Open(const std::string& path);

    std::string_view text() const { return {m_data.get(), m_size}; }
    int error() const { return m_error; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    int m_error = 0;
};

}  // namespace pavio::textio

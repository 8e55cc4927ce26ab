// Writing text files: formatted into a large buffer, flushed to a temporary
// file beside the target, renamed into place only once everything was
// written, so a failed write never leaves a half-written file. A symbolic
// link is followed: the file it names is replaced, keeping its permission
// bits (and its owner where the process may set it). A target that is not a
// regular file (a device, a FIFO) is written directly. A scratch file of the
// program's own is written otherwise: a link at its name is replaced, never
// followed, and anything but a regular file is refused. Should the process be
// ended by a signal meanwhile, the temporary file goes with it. Long lists of
// lines are formatted on a few threads and written in order.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parallel/Progress.h"
#include "parallel/Threads.h"
#include "textio/Numbers.h"

namespace pavio::textio {

// What stands at the name: a file the person chose, or a scratch file of
// the program's own (an exchange file).
enum class WriteTarget { UserFile, ScratchFile };

class AtomicTextWriter {
public:
    explicit AtomicTextWriter(std::string target, WriteTarget kind = WriteTarget::UserFile);
    ~AtomicTextWriter();
    AtomicTextWriter(const AtomicTextWriter&) = delete;
    AtomicTextWriter& operator=(const AtomicTextWriter&) = delete;

    // False when the file cannot be created: a directory stands at the
    // target, the target may not be written, no file can be made beside it,
    // or nothing reads the FIFO that stands there (for a scratch file: the
    // target is not a regular file or a link). failure() tells why.
    bool Open();
    void Put(std::string_view text) {
        if (m_end - m_cur < static_cast<std::ptrdiff_t>(text.size())) Flush();
        if (static_cast<std::size_t>(m_end - m_cur) < text.size()) {
            WriteDirect(text);
            return;
        }
        std::char_traits<char>::copy(m_cur, text.data(), text.size());
        m_cur += text.size();
    }
    void Put(char c) {
        if (m_cur == m_end) Flush();
        *m_cur++ = c;
    }
    // Raw bytes of a binary file, written as they are.
    void PutBytes(const void* data, std::size_t size) { Put(std::string_view(static_cast<const char*>(data), size)); }
    void PutInt(std::int64_t value) {
        Reserve(24);
        m_cur = FormatInt(value, m_cur);
    }
    void Reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(m_end - m_cur) < bytes) Flush();
    }
    // Replaces one character already written, `offset` bytes from the start
    // of the file; only where seekable().
    void Overwrite(std::uint64_t offset, char c);
    // False on any write, flush or rename failure; failure() tells why.
    bool Commit();

    const std::string& target() const { return m_target; }
    // The file written: the target, or the file its symbolic links name.
    const std::string& destination() const { return m_destination; }
    // False for a target written directly that cannot be rewound (a FIFO, a terminal).
    bool seekable() const { return m_seekable; }
    // Written straight into the target (a device, a FIFO): a failure may leave part of the text there.
    bool direct() const { return m_direct; }
    // Why Open or Commit failed, in Italian.
    std::string failure() const;

private:
    void Flush();
    void WriteDirect(std::string_view text);
    void WriteAll(const char* data, std::size_t size);
    void Fail(int error);
    void Discard();

    std::string m_target;
    WriteTarget m_kind;
    std::string m_destination;
    std::string m_temp;  // empty when the target is written directly
    int m_fd = -1;
    int m_guard = -1;             // slot of the temporary file among those a signal removes
    int m_error = 0;              // errno of the first failure
    const char* m_why = nullptr;  // or a reason of our own
    bool m_direct = false;
    bool m_seekable = true;
    bool m_replacesFile = false;  // a regular file stood at the destination
    std::unique_ptr<char[]> m_buffer;
    char* m_cur = nullptr;
    char* m_end = nullptr;
};

// The message shown when a write did not complete, for `reason` (out.failure()).
std::string WriteFailedMessage(const std::string& path, const std::string& reason, bool direct);

// A chunk's formatted text, grown as lines are added (uninitialised room:
// every byte is written before it is used).
class ChunkText {
public:
    char* Room(std::size_t bytes) {
        if (m_capacity - m_used < bytes) {
            const std::size_t capacity = std::max(m_capacity * 2, m_used + bytes + 4096);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (m_used) std::memcpy(grown.get(), m_text.get(), m_used);
            m_text = std::move(grown);
            m_capacity = capacity;
        }
        return m_text.get() + m_used;
    }
    void Advance(char* end) { m_used = static_cast<std::size_t>(end - m_text.get()); }
    void Clear() { m_used = 0; }
    std::string_view view() const { return {m_text.get(), m_used}; }
    char* Data() { return m_text.get(); }

private:
    std::unique_ptr<char[]> m_text;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
};

// Lines formatted by one thread at a time before they are written.
inline constexpr std::size_t kLinesPerChunk = 16384;

namespace detail {

// WriteLines, telling `chunkWritten(begin, end)` once lines begin to end - 1 went to the writer.
template <typename Format, typename ChunkWritten>
void WriteLineChunks(AtomicTextWriter& out, std::size_t count, std::size_t maxLine, Format& format,
                     ChunkWritten&& chunkWritten) {
    const std::size_t slotCount = parallel::ParallelSlots(count, kLinesPerChunk);
    std::vector<ChunkText> texts(slotCount);
    for (ChunkText& text : texts) text.Room(std::min(count, kLinesPerChunk) * maxLine);
    for (std::size_t group = 0; group < count; group += slotCount * kLinesPerChunk) {
        parallel::RunSlots(slotCount, [&](std::size_t slot) {
            const std::size_t begin = std::min(count, group + slot * kLinesPerChunk);
            const std::size_t end = std::min(count, begin + kLinesPerChunk);
            ChunkText& text = texts[slot];
            text.Clear();
            char* p = text.Room((end - begin) * maxLine);
            for (std::size_t i = begin; i < end; ++i) p = format(i, p);
            text.Advance(p);
        });
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            out.Put(texts[slot].view());
            const std::size_t begin = std::min(count, group + slot * kLinesPerChunk);
            chunkWritten(begin, std::min(count, begin + kLinesPerChunk));
        }
    }
}

}  // namespace detail

// Writes `count` lines: format(i, out) writes line i (at most `maxLine`
// characters) at `out` and returns its end. A few chunks of lines are
// formatted at a time on several threads and written in order, so memory
// stays bounded; `written(i)` is called for every line, in order, once it
// went to the writer.
template <typename Format, typename Written>
requires std::invocable<Written&, std::size_t>
void WriteLines(AtomicTextWriter& out, std::size_t count, std::size_t maxLine, Format format, Written written) {
    detail::WriteLineChunks(out, count, maxLine, format, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) written(i);
    });
}

template <typename Format>
void WriteLines(AtomicTextWriter& out, std::size_t count, std::size_t maxLine, Format format) {
    detail::WriteLineChunks(out, count, maxLine, format, [](std::size_t, std::size_t) {});
}

// The same with `progress` (nullable) at position i once line i went to the writer.
template <typename Format>
void WriteLines(AtomicTextWriter& out, std::size_t count, std::size_t maxLine, Format format,
                parallel::Progress* progress) {
    detail::WriteLineChunks(out, count, maxLine, format, [progress](std::size_t begin, std::size_t end) {
        if (progress) progress->AdvanceOver(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
    });
}

// Copies `text` to `out` and returns the end.
inline char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace pavio::textio

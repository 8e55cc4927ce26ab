/*
 * Moves the tetrahedralizer's data between disk and memory: the dataset comes in as finite points,
 * and the tetrahedra go out as text. Output is cut into slabs of fixed size, each formatted by
 * several threads into pieces that are then written in order, so the text does not depend on the
 * threads. Two slab buffers alternate, one being written while the other is filled. The atomic
 * writer gives the file its final name only at the commit.
 */
#include "tess3d/dewall/DewallFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <sys/stat.h>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "textio/InputFile.h"
#include "textio/PointList.h"

namespace pavio::dewall {

std::vector<ModelPoint> ReadDataset(const std::string& path) {
    textio::InputFile content;
    if (!content.Open(path)) throw DatasetError("Errore!! Impossibile aprire il file di punti " + path);
    std::vector<ModelPoint> points;
    try {
        textio::NumberScanner in(content.text(), path);
        points = textio::ReadCountedPoints<ModelPoint>(in);
    } catch (const textio::TextFileError& error) {
        // A parse fault is reported as such only if the file kept its size; otherwise the check
        // below gives the real cause.
        if (content.intact()) throw DatasetError(error.what());
    }
    if (!content.intact()) throw DatasetError(textio::ShrankWhileReadMessage(path));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ModelPoint& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw DatasetError("Errore!! Il file " + path + " non è valido: il punto " + std::to_string(i) +
                               " (contando da 0) ha una coordinata infinita o non numerica");
    }
    return points;
}

namespace {

// One slab of lines, formatted in pieces of their own, each piece's text
// contiguous.
class SlabText {
public:
    // A slab is 8 × 65536 = 524288 tetrahedra; at 48 bytes a line its buffer takes 24 MiB, and the
    // two buffers 48 MiB.
    static constexpr std::size_t kPiece = 1 << 16;  // tetrahedra; a piece's text is larger than the writer's buffer
    static constexpr std::size_t kPieces = 8;
    // The longest 32-bit number, "-2147483648", has 11 characters, and its separator makes 12.
    static constexpr std::size_t kLine = 4 * 12;  // four indices with their separators, at most

    SlabText() : m_text(new char[kPieces * kPiece * kLine]) {}

    // Takes at most one slab, kPieces * kPiece tetrahedra, since neither the buffer nor `m_length`
    // has room for more. For example, 70000 tetrahedra make 2 pieces, the second with 4464.
    void Format(std::span<const Tetrahedron> tetrahedra) {
        m_pieces = (tetrahedra.size() + kPiece - 1) / kPiece;
        tbb::parallel_for(std::size_t{0}, m_pieces, [&](std::size_t piece) {
            // Each piece starts at a fixed offset with room for its longest text, so threads write
            // without locks and never overlap. The gaps left behind shorter pieces are skipped by
            // Put through `m_length`.
            char* const start = m_text.get() + piece * kPiece * kLine;
            char* p = start;
            const std::size_t end = std::min(tetrahedra.size(), (piece + 1) * kPiece);
            for (std::size_t k = piece * kPiece; k < end; ++k) {
                for (std::size_t i = 0; i < 4; ++i) {
                    p = std::to_chars(p, p + 11, tetrahedra[k][i]).ptr;
                    *p++ = i == 3 ? '\n' : ' ';
                }
            }
            m_length[piece] = static_cast<std::size_t>(p - start);
        });
    }
    void Put(textio::AtomicTextWriter& out) const {
        for (std::size_t piece = 0; piece < m_pieces; ++piece)
            out.Put(std::string_view(m_text.get() + piece * kPiece * kLine, m_length[piece]));
    }

private:
    std::unique_ptr<char[]> m_text;
    std::size_t m_length[kPieces] = {};
    std::size_t m_pieces = 0;
};

}  // namespace

// Compares device and inode, so links and different spellings of one path match. A file that does
// not exist, as RESULT may not yet, gives false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool WriteTetrahedraFile(const std::string& path, std::span<const Tetrahedron> tetrahedra, std::string* failure) {
    textio::AtomicTextWriter out(path);
    auto failed = [&] {
        if (failure) *failure = out.failure();
        return false;
    };
    if (!out.Open()) return failed();
    out.PutInt(static_cast<std::int64_t>(tetrahedra.size()));
    out.Put('\n');
    // The next slab is formatted while this one is written.
    constexpr std::size_t kSlab = SlabText::kPieces * SlabText::kPiece;
    SlabText slabs[2];
    auto slab = [&](std::size_t s) {
        const std::size_t from = std::min(tetrahedra.size(), s * kSlab);
        return tetrahedra.subspan(from, std::min(kSlab, tetrahedra.size() - from));
    };
    const std::size_t count = (tetrahedra.size() + kSlab - 1) / kSlab;
    // The first slab has no predecessor to be formatted behind. With no tetrahedra nothing is
    // formatted and the file holds just "0" and a line end.
    if (count > 0) slabs[0].Format(slab(0));
    for (std::size_t s = 0; s < count; ++s) {
        tbb::task_group next;
        // Slab s + 1 goes to the buffer not being written. With 1200000 tetrahedra there are 3
        // slabs, and slab 2 reuses buffer 0 while slab 1 is written from buffer 1.
        if (s + 1 < count) next.run([&, s] { slabs[(s + 1) % 2].Format(slab(s + 1)); });
        slabs[s % 2].Put(out);
        // The next turn writes the buffer this task fills, so it must be complete first.
        next.wait();
    }
    return out.Commit() || failed();
}

}  // namespace pavio::dewall

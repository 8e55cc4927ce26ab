/*
 * Reads an uncompressed LAS file into a mesh that has points but no triangles, and can also take
 * the declared bounds from the header alone. ReadLas checks the header fields in an order where
 * each check makes the next load or subtraction valid, and sizes the point array only after that.
 * A parallel loop then converts the records; its chunks write separate points and separate fault
 * slots, so they share no mutable state. Faults are raised after the loop, and the bounds are
 * taken from the stored points. LasHeaderBounds returns nothing instead of throwing.
 */
#include "formats/LasFile.h"

#include <cmath>
#include <cstring>

#include "parallel/Threads.h"
#include "textio/BinaryData.h"

namespace pavio {
namespace {

// The header bounds end exactly here: the last double, Min Z, starts at 187 + 32 = 219 and takes 8
// bytes. One size check against this value therefore covers the fixed fields up to that point.
constexpr std::size_t kLeastHeader = 227;  // versions 1.0 to 1.2
constexpr std::size_t kVlrHeaderBytes = 54;

// The 375 bytes for minor 4 also cover the 64-bit point count at byte 247, so ReadLas may load it
// once the header size has passed.
std::size_t LeastHeaderOf(int minor) { return minor >= 4 ? 375 : minor == 3 ? 235 : kLeastHeader; }

int LeastMinorOf(int format) { return format >= 6 ? 4 : format >= 4 ? 3 : format >= 2 ? 2 : 0; }

}  // namespace

ExchangeMesh ReadLas(std::string_view content, const std::string& fileName, parallel::Progress* progress,
                     const Shift& shift) {
    using textio::Load;
    auto fail = [&](const std::string& what) { textio::FailBinary(fileName, what); };
    const char* const base = content.data();
    if (content.size() < 4 || std::memcmp(base, "LASF", 4) != 0) fail("manca la firma \"LASF\" in testa al file");
    if (content.size() < kLeastHeader)
        fail("è troppo corto per l'intestazione LAS (" + std::to_string(content.size()) + " byte)");
    const int major = static_cast<unsigned char>(base[24]);
    const int minor = static_cast<unsigned char>(base[25]);
    const std::string version = std::to_string(major) + "." + std::to_string(minor);
    if (major != 1 || minor > 4) fail("la versione LAS " + version + " non è letta (da 1.0 a 1.4)");
    const auto headerBytes = Load<std::uint16_t>(base + 94);
    const auto pointOffset = Load<std::uint32_t>(base + 96);
    const auto vlrCount = Load<std::uint32_t>(base + 100);
    const int format = static_cast<unsigned char>(base[104]);
    const auto recordBytes = Load<std::uint16_t>(base + 105);
    if (headerBytes < LeastHeaderOf(minor) || headerBytes > content.size())
        fail("la dimensione dell'intestazione (" + std::to_string(headerBytes) + " byte) non è quella della versione " +
             version + " (" + std::to_string(LeastHeaderOf(minor)) + " byte)");
    // Tested before the range check: a compressed format 3 may read as 128 + 3 = 131 and would
    // otherwise be reported as unknown.
    if (format & 0xC0) fail("i punti sono compressi (LAZ): solo i file LAS non compressi sono letti");
    // Has to precede the lookups in kLasRecordBytes, whose last index is 10.
    if (format > 10) fail("il formato dei punti " + std::to_string(format) + " è sconosciuto (da 0 a 10)");
    if (minor < LeastMinorOf(format))
        fail("il formato dei punti " + std::to_string(format) + " richiede la versione 1." +
             std::to_string(LeastMinorOf(format)) + ", il file è della " + version);
    // Longer records are accepted. A format 0 record of 24 bytes keeps its coordinates in front,
    // and the loop steps by recordBytes, so the 4 extra bytes are passed over.
    if (recordBytes < kLasRecordBytes[format])
        fail("la lunghezza dei punti (" + std::to_string(recordBytes) + " byte) è minore di quella del formato " +
             std::to_string(format) + " (" + std::to_string(kLasRecordBytes[format]) + " byte)");
    if (pointOffset > content.size())
        fail("l'inizio dei punti (byte " + std::to_string(pointOffset) + ") è oltre la fine del file (" +
             std::to_string(content.size()) + " byte)");
    // The variable-length records lie between the header and the points.
    const std::string inside = "l'inizio dei punti (byte " + std::to_string(pointOffset) +
                               ") cade dentro l'intestazione o i suoi " + std::to_string(vlrCount) + " record VLR";
    if (pointOffset < headerBytes) fail(inside);
    std::uint64_t pos = headerBytes;
    for (std::uint32_t k = 0; k < vlrCount; ++k) {
        // Keeps the length field at pos + 52 ahead of the points, and so inside the content. With
        // a 227-byte header and one record of 100 data bytes, pos ends at 227 + 54 + 100 = 381.
        if (pos + kVlrHeaderBytes > pointOffset) fail(inside);
        pos += kVlrHeaderBytes + Load<std::uint16_t>(base + pos + 52);
    }
    // The loop tests only the room for a record's header, so the data of the last record can still
    // run past the points.
    if (pos > pointOffset) fail(inside);
    std::uint64_t count = Load<std::uint32_t>(base + 107);
    // A 1.4 file may leave the 64-bit count at zero, and then the older 32-bit one stands.
    if (minor >= 4 && Load<std::uint64_t>(base + 247) != 0) count = Load<std::uint64_t>(base + 247);
    textio::CheckBinaryRoom(fileName, count, recordBytes, content.size() - pointOffset, "il numero dei punti");
    CheckItemCount(fileName, count, "il numero dei punti");

    double scale[3], offset[3];
    for (int axis = 0; axis < 3; ++axis) {
        scale[axis] = Load<double>(base + 131 + 8 * axis);
        offset[axis] = Load<double>(base + 155 + 8 * axis);
        const char name = "xyz"[axis];
        if (!std::isfinite(scale[axis]) || scale[axis] == 0.0)
            fail(std::string("la scala ") + name + " dell'intestazione non è un numero finito diverso da zero");
        if (!std::isfinite(offset[axis]))
            fail(std::string("lo scostamento ") + name + " dell'intestazione non è un numero finito");
    }

    ExchangeMesh mesh;
    const auto n = static_cast<std::size_t>(count);
    mesh.points.resize(n);
    const std::size_t chunks = parallel::ParallelSlots(n, 1 << 16);
    // One slot per chunk lets the workers note a fault without a lock. A chunk stops at its first
    // bad point while the others run on.
    std::vector<std::optional<std::string>> faults(chunks);
    const char* const points = base + pointOffset;
    parallel::ForEachChunk(n, chunks, [&](std::size_t chunk, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char* at = points + i * recordBytes;
            ModelPoint& point = mesh.points[i];
            float* fields[3] = {&point.x, &point.y, &point.z};
            for (int axis = 0; axis < 3; ++axis) {
                // Worked out in double before it is narrowed: a stored 123456 with scale 0.01 and
                // offset 1000 gives 2234.56.
                const double value = Load<std::int32_t>(at + 4 * axis) * scale[axis] + offset[axis];
                if (!StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis])) {
                    faults[chunk] = std::string("la coordinata ") + "xyz"[axis] + " del punto " + std::to_string(i) +
                                    " non è un numero finito a 32 bit";
                    return;
                }
            }
        }
    });
    // Going through the slots in chunk order keeps the choice of fault independent of which worker
    // finished first.
    for (const auto& fault : faults)
        if (fault) fail(*fault);
    if (progress) {
        progress->Range(static_cast<std::int64_t>(n));
        progress->AdvanceOver(0, static_cast<std::int64_t>(n));
    }
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

std::optional<CoordinateBounds> LasHeaderBounds(std::string_view content) {
    if (content.size() < kLeastHeader || std::memcmp(content.data(), "LASF", 4) != 0) return std::nullopt;
    // Max X, Min X, Max Y, Min Y, Max Z, Min Z: doubles from byte 179 in every version.
    CoordinateBounds bounds;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        bounds.max[axis] = textio::Load<double>(content.data() + 179 + 16 * axis);
        bounds.min[axis] = textio::Load<double>(content.data() + 187 + 16 * axis);
        // The finiteness tests are needed beside the order test, because a comparison with NaN is
        // false and would let it through.
        if (!std::isfinite(bounds.min[axis]) || !std::isfinite(bounds.max[axis]) || bounds.min[axis] > bounds.max[axis])
            return std::nullopt;
    }
    bounds.empty = false;
    return bounds;
}

}  // namespace pavio

/*
 * Evens out the start and the line ends of the content, reads the header, sets the progress ranges
 * from its counts and hands the body to the text or the binary reader. The bounds are taken last,
 * from the finished points.
 */
#include "formats/PlyFile.h"

#include <algorithm>

#include "formats/PlyBody.h"
#include "formats/PlyHeader.h"
#include "textio/BinaryData.h"

namespace pavio {

ExchangeMesh ReadPly(std::string_view content, const std::string& fileName, MeshProgress progress,
                     std::size_t roundBytes, const Shift& shift) {
    // The header may come after a byte order mark, and with CR alone ending
    // its lines; then so does an ASCII body, while a binary one is left as it is.
    if (content.substr(0, 3) == textio::kByteOrderMark) content.remove_prefix(3);
    // The fifth character tells CR alone from CR LF, which is left as it is.
    if (content.size() > 4 && content.substr(0, 4) == "ply\r" && content[4] != '\n') {
        std::string copy(content);
        const std::size_t end = copy.find("end_header\r");
        // 11 is the length of "end_header\r", so the CR closing the header is replaced too, and no
        // byte of the body.
        const auto headerEnd = static_cast<std::ptrdiff_t>(end == std::string::npos ? copy.size() : end + 11);
        std::replace(copy.begin(), copy.begin() + headerEnd, '\r', '\n');
        // This first header reading serves only to learn the format.
        if (ply::ReadHeader(copy, fileName).format == ply::PlyFormat::Ascii)
            std::replace(copy.begin(), copy.end(), '\r', '\n');
        // The copy now starts with "ply\n", so the inner call does not come through here again.
        return ReadPly(copy, fileName, progress, roundBytes, shift);
    }
    const ply::PlyHeader header = ply::ReadHeader(content, fileName);
    ExchangeMesh mesh;
    if (progress.points)
        progress.points->Range(
            static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count));
    if (progress.triangles)
        progress.triangles->Range(
            header.face < 0 ? 0
                            : static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.face)].count));
    if (header.format == ply::PlyFormat::Ascii)
        ply::ReadAsciiBody(content, fileName, header, mesh, progress, roundBytes, shift);
    else ply::ReadBinaryBody(content, fileName, header, mesh, progress, shift);
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

}  // namespace pavio

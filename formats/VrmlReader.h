// VRML 1.0 and 2.0 indexed face sets, read line by line in the one narrow
// layout Pavio accepts: the header decides the version, a point-list keyword
// alone on its line opens the points (one per line, up to a line "]"), an
// index-list keyword alone on its line opens the faces (one per line, up to
// "]"). Only the first point list and the first index list after it are read.
// Version 2 keywords are "point" and "coordIndex", each followed by a line
// that is skipped; "point [" and "coordIndex [" on one line, as Pavio writes
// them, open the lists too, except in a file that the first layout reads on
// its own, which is read exactly by that layout. Free functions over plain
// data; the document's handler glues them to the store and the port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModelStore.h"

namespace pavio {

struct VrmlModel {
    int version = 0;  // 1 or 2, from the header
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    BoundsTracker bounds;  // fed with every point in file order
};

// Reads the whole file content, its coordinates stored less `shift`;
// `fileName` names the file in messages; long lists are read `roundBytes` of
// text at a time, on several threads.
// Throws textio::TextFileError when the header matches neither
// version, the file ends before a keyword or a closing "]", a point or face
// line does not supply its numbers, or a face uses a point the file lacks.
VrmlModel ReadVrml(std::string_view text, const std::string& fileName, std::size_t roundBytes = std::size_t{8} << 20,
                   const Shift& shift = {});

// The scans of one (trimmed) line, giving what formatted input gives for
// "%f %f %f" and "%ld,%ld,%ld,%ld" in the C locale. Each returns how many
// values it converted (0 when the line holds none, where sscanf says EOF);
// values past that count are left as they were.
int ScanPointLine(std::string_view line, float (&xyz)[3]);
// The same into doubles, each the double nearest the characters the "%f"
// conversion took (whose float is the one it gives); where those characters
// are more than the number ("1e+"), the float it gives.
int ScanPointLine(std::string_view line, double (&xyz)[3]);
int ScanFaceLine(std::string_view line, std::int64_t (&indices)[4]);

}  // namespace pavio

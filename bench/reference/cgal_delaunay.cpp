// The reference the 3D benchmark holds dewall to: CGAL's
// Delaunay_triangulation_3 as its manual shows it, sequential or parallel
// (Parallel_tag with a lock grid), on the same 32-bit floats read by the same
// reader, writing the same tetrahedra (four dataset positions a line, in CGAL's
// own order, after their count).
//   cgal_delaunay --sequential|--parallel|--count DATASET RESULT
// --count triangulates in parallel and writes only the count.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Delaunay_triangulation_cell_base_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include "textio/AtomicTextWriter.h"
#include "textio/InputFile.h"
#include "textio/ModelTypes.h"
#include "textio/PointList.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using CellBase = CGAL::Delaunay_triangulation_cell_base_3<Kernel>;
using Sequential = CGAL::Delaunay_triangulation_3<Kernel, CGAL::Triangulation_data_structure_3<VertexBase, CellBase>>;
using ParallelTds = CGAL::Triangulation_data_structure_3<VertexBase, CellBase, CGAL::Parallel_tag>;
using Parallel = CGAL::Delaunay_triangulation_3<Kernel, ParallelTds>;

// A template because the sequential and parallel triangulations are different types. Only finite
// cells are counted and written: an infinite cell has a vertex that is no dataset point. The
// result is false if the file cannot be opened or committed.
template <typename Delaunay>
bool Write(const Delaunay& dt, const char* path, bool cellsToo) {
    pavio::textio::AtomicTextWriter out(path);
    if (!out.Open()) return false;
    out.PutInt(static_cast<std::int64_t>(dt.number_of_finite_cells()));
    out.Put('\n');
    if (cellsToo) {
        for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c) {
            // Room for one line: a 32-bit integer takes at most 11 characters with its sign, plus
            // one separator, times four.
            out.Reserve(4 * 12);
            for (int i = 0; i < 4; ++i) {
                // info() is the dataset position stored with the point in main, so the output does
                // not depend on the order in which CGAL inserts points.
                out.PutInt(c->vertex(i)->info());
                out.Put(i == 3 ? '\n' : ' ');
            }
        }
    }
    return out.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: cgal_delaunay --sequential|--parallel|--count "
                     "DATASET RESULT\n");
        return 2;
    }
    const std::string mode = argv[1];
    pavio::textio::InputFile file;
    if (!file.Open(argv[2])) {
        std::fprintf(stderr, "cgal_delaunay: cannot open %s\n", argv[2]);
        return 1;
    }
    std::vector<pavio::ModelPoint> read;
    // The reader reports malformed input by throwing, which becomes a message and status 1 here.
    try {
        pavio::textio::NumberScanner in(file.text(), argv[2]);
        read = pavio::textio::ReadCountedPoints<pavio::ModelPoint>(in);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cgal_delaunay: %s\n", error.what());
        return 1;
    }
    std::vector<std::pair<Point, std::int32_t>> points;
    points.reserve(read.size());
    CGAL::Bbox_3 box;
    // Pairs each point with its position in the file and widens the box to cover it; the parallel
    // lock grid is laid over that box.
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto& p = read[i];
        points.emplace_back(Point(p.x, p.y, p.z), static_cast<std::int32_t>(i));
        box += points.back().first.bbox();
    }
    // Swapping with an empty temporary releases the memory, where clear() would keep the capacity.
    // The input is gone before the triangulation starts to grow.
    std::vector<pavio::ModelPoint>().swap(read);
    bool written = false;
    if (mode == "--sequential") {
        Sequential dt(points.begin(), points.end());
        // The triangulation has its own copies by now, so the pairs can be released before
        // writing.
        decltype(points)().swap(points);
        written = Write(dt, argv[3], true);
    } else if (mode == "--parallel" || mode == "--count") {
        // 50 grid cells along each axis. The triangulation keeps a pointer to this grid, so it is
        // declared first and destroyed last.
        Parallel::Lock_data_structure locks(box, 50);
        Parallel dt(points.begin(), points.end(), &locks);
        decltype(points)().swap(points);
        // With --count the flag is false, and the file holds just the line with the number of
        // cells.
        written = Write(dt, argv[3], mode == "--parallel");
    } else {
        // An unknown mode ends with 2, like a wrong argument count; failures to read or write end
        // with 1.
        std::fprintf(stderr, "cgal_delaunay: unknown mode %s\n", argv[1]);
        return 2;
    }
    if (!written) std::fprintf(stderr, "cgal_delaunay: cannot write %s\n", argv[3]);
    return written ? 0 : 1;
}

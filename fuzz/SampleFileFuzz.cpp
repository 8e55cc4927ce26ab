// Fuzz target: "temp1.pnt" read back as HRBF reads its samples: the points
// of Pavio's point import of the same file, bit for bit, or the fault that
// import meets, told as one message in Italian that names the sample file.
// Seeds: samples/scattered.pnt tests/data/faults/*.pnt tests/data/tess3d/*.pnt
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hrbf/HrbfError.h"
#include "hrbf/SampleFile.h"
#include "textio/TextFileError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavio;
    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write(hrbf::kSampleFileName, data, size);
    const std::string path = scratch.File(hrbf::kSampleFileName);

    std::vector<ModelPoint> samples;
    std::string fault;
    try {
        samples = hrbf::ReadSampleFile(path);
    } catch (const textio::TextFileError& error) {
        fault = error.what();
        fuzz::CheckMessage(fault);
        fuzz::Check(fault.find(hrbf::kSampleFileName) != std::string::npos, "a fault that names no file");
    } catch (const hrbf::HrbfError& error) {
        fuzz::Broken(std::string("a sample file in a private directory that cannot be opened: ") + error.what());
    }

    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    // The samples are read as they stand; a point import would take a global shift off large ones.
    store.shiftChoice.mode = ShiftChoice::Mode::Off;
    if (!fuzz::Import(doc, ui, fuzz::Format::Points, path)) {
        fuzz::Check(!fault.empty(), "samples read from a file the point import refuses: " + ui.messages[0]);
        // The import's message opens with its own text; the fault of the file is the same.
        fuzz::Check(ui.messages[0].find(fault.substr(fault.find(hrbf::kSampleFileName))) != std::string::npos,
                    "another fault than the point import's: \"" + fault + "\" / \"" + ui.messages[0] + "\"");
        return 0;
    }
    fuzz::Check(fault.empty(), "a fault in a file the point import reads: " + fault);
    fuzz::Check(samples.size() == store.points.size(), "another number of samples than of points");
    for (std::size_t i = 0; i < samples.size(); ++i)
        fuzz::Check(std::memcmp(&samples[i].x, &store.points[i].x, sizeof(float)) == 0 &&
                        std::memcmp(&samples[i].y, &store.points[i].y, sizeof(float)) == 0 &&
                        std::memcmp(&samples[i].z, &store.points[i].z, sizeof(float)) == 0,
                    "a sample that reads as another point");
    return 0;
}

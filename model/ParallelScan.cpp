#include "model/ParallelScan.h"

namespace pavio {

unsigned ScanThreads() {
    // Parsing stops scaling well beyond a few threads: memory bandwidth is shared.
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(hardware, 1u, 8u);
}

}  // namespace pavio

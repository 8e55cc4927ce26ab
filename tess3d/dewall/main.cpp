#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <tbb/scalable_allocator.h>

#include "tess3d/dewall/DewallCommand.h"

// TBB's allocator, behind the thread library's own records, reports running
// out of memory by throwing on the thread that asked, deep inside the library.
// So a failure there goes to the new-handler, which writes the code and ends
// the program.
extern "C" void* scalable_malloc(std::size_t size) {
    static const auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "scalable_malloc"));
    void* p = next(size);
    if (!p && size > 0)
        if (const std::new_handler handler = std::get_new_handler()) handler();
    return p;
}

int main(int argc, char** argv) {
    // Only the sole argument: DATASET and RESULT stay free to be named anything, "--version" included after "--".
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("dewall " PAVIO_VERSION);
        return 0;
    }
    scalable_free(scalable_malloc(1));  // looked up now, while memory can still be had
    return pavio::dewall::RunDewall(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr, true);
}

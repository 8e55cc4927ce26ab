// Asking early for memory about to be read. GCC drops __builtin_prefetch in
// loops whose records come through a reference, so on x86 the instruction is
// written out.
#pragma once

namespace pavio::dewall {

inline void Prefetch(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

}  // namespace pavio::dewall

// The options every program of the sanitizer build starts with, so that a
// test, a fuzz target or a program run by hand reports the same way without
// any environment. Variables such as ASAN_OPTIONS still override them.
#ifndef PAVIO_LSAN_SUPPRESSIONS
#error "PAVIO_LSAN_SUPPRESSIONS must name the suppressions file"
#endif

extern "C" {

const char* __asan_default_options() {
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __lsan_default_options() { return "suppressions=" PAVIO_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"

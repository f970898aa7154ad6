// The sanitizer settings of the tests, built into the sanitized test programs and drivers so that
// they run the same by hand, under ctest or under scripts/test: any report ends the process with a
// failure, and leaks kept by system libraries (tests/lsan.supp) are not reported. Variables set in
// the environment still take precedence.
#include "SanitizerDefaults.inc"

#define QV_SANITIZER_HOOK extern "C" __attribute__((used, visibility("default")))

QV_SANITIZER_HOOK const char* __asan_default_options()
{
    return kQvAsanOptions;
}

QV_SANITIZER_HOOK const char* __ubsan_default_options()
{
    return kQvUbsanOptions;
}

// The count of suppressed leaks is not worth a line on standard error at every exit.
QV_SANITIZER_HOOK const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

QV_SANITIZER_HOOK const char* __lsan_default_suppressions()
{
    return kQvLsanSuppressions;
}

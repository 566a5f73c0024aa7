// Sanitizer settings built into every test program and the host stand-in, so that a
// test behaves the same under ctest, from a shell or in CI.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Memory that the window system and font libraries keep until the process ends.
const char* __lsan_default_suppressions() {
    return "leak:libQt6\nleak:libfontconfig\nleak:libglib\nleak:libdbus\nleak:libgobject\n";
}
}

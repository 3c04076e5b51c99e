// Fontconfig keeps its caches for the life of the process and frees them
// never; a test that draws text would otherwise fail the leak check on them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Fontconfig keeps its caches until the process ends; LeakSanitizer reports
// them as leaks. Nothing of ours is hidden by this list.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Leaks that belong to libraries, not to the game, for the sanitizer build's LeakSanitizer.
//
// fontconfig keeps the font configuration that cairo's text drawing loads (hush map) for the life
// of the process, and frees it only on an explicit FcFini, which no drawing library calls. SDL's
// start-up opens a D-Bus connection (for screensaver and input method support) whose buffer D-Bus
// keeps to the end, also when no display is found.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

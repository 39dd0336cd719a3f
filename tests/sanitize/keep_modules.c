/* Linked into every program of the sanitizer build: libraries are never unloaded, so that the leak
 * report at exit can still name the library (and the suppressions match it) for memory that a plugin
 * or driver loaded at run time left behind. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

// What code built with /nodefaultlib still needs, since no C runtime is
// linked into the Visual C++-ABI test host and driver.

// Clang marks an object that uses floating point with a reference to this.
extern "C" int _fltused = 0;

// The compiler may turn loops and aggregate copies into these calls.
extern "C" void* memset(void* target, int value, decltype(sizeof 0) size) {
    volatile unsigned char* bytes = static_cast<unsigned char*>(target);
    for (decltype(size) i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value);
    }
    return target;
}

extern "C" void* memcpy(void* target, const void* source, decltype(sizeof 0) size) {
    volatile unsigned char* to = static_cast<unsigned char*>(target);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (decltype(size) i = 0; i < size; ++i) {
        to[i] = from[i];
    }
    return target;
}

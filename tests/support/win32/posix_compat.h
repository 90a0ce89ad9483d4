// The few POSIX calls the portable test suites make, for their Windows
// build (included ahead of every test source there). The C library's
// environment is the one getenv() reads in every module, drivers included.
#pragma once

#ifdef __cplusplus
#include <cstdlib>
#include <cstring>
#else
#include <stdlib.h>
#include <string.h>
#endif
#include <direct.h>
#include <errno.h>
#include <process.h>
#include <stdio.h>
#include <io.h>

static inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != NULL) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// mkdtemp: the last six X's of `pattern` made unique, and the folder made.
// (_mktemp_s gives at most 26 names a pattern per process, which a suite
// that makes a host for every case runs out of.)
static inline char* mkdtemp(char* pattern) {
    static unsigned counter = 0;
    const size_t length = strlen(pattern);
    if (length < 6) {
        return NULL;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const unsigned name = ((unsigned)_getpid() * 7919u + counter++) & 0xFFFFFFu;
        snprintf(pattern + length - 6, 7, "%06x", name);
        if (_mkdir(pattern) == 0) {
            return pattern;
        }
        if (errno != EEXIST) {
            return NULL;
        }
    }
    return NULL;
}

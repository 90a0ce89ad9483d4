// The constructor as a Visual C++ host calls it. Such a host passes the
// object's storage as `this` (ECX on i686) and takes `this` back from the
// constructor in EAX/RAX, which GCC's constructor does not return. Every
// other member keeps GCC's own symbol under its Visual C++ name too
// (res/velno-msvc.exports), since both compilers pass `this` and the
// arguments alike.
#include <new>

#include "velno/telescope.h"

// i686 members are __thiscall in both compilers; x86_64 has one convention.
#if defined(__i386__)
#define VELNO_MEMBER_CONVENTION __attribute__((thiscall))
#else
#define VELNO_MEMBER_CONVENTION
#endif

/// Exported as ??0CTelescope@@QAE@XZ (i686) and ??0CTelescope@@QEAA@XZ
/// (x86_64) through the .def file the build writes from velno-msvc.exports.
extern "C" VELNO_MEMBER_CONVENTION CTelescope* VelnoMsvcConstructTelescope(void* storage) {
    return new (storage) CTelescope();
}

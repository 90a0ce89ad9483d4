// Calls into velno.dll made by hand the way a Visual C++ caller makes them,
// so that what the compiler hides is checked: `this` arrives where the
// member looks for it (ECX on i686, RCX on x86_64), the constructor returns
// `this`, and on i686 the member removes its own arguments (__thiscall).
#pragma once

#include "msvc_runtime.h"
#include "velno/telescope.h"

namespace msvc {

/// An object's storage between guard words the library must leave alone,
/// filled with a pattern before the constructor runs.
struct GuardedStorage {
    static constexpr unsigned kGuard = 0x5EA1AB1Eu;
    static constexpr unsigned char kFill = 0xA5;

    unsigned before[4];
    alignas(8) unsigned char object[sizeof(CTelescope)];
    unsigned after[4];

    void Fill();
    bool GuardsIntact() const;
    CTelescope& Telescope() { return *reinterpret_cast<CTelescope*>(object); }
};

/// The address a pointer to a member of CTelescope holds (Visual C++'s
/// pointer to a member of a class without bases is the code address).
template <typename Member>
const void* AddressOf(Member member) {
    static_assert(sizeof(member) == sizeof(void*), "a plain code address");
    const void* address = nullptr;
    memcpy(&address, &member, sizeof address);
    return address;
}

/// The convention checks of this architecture, on an object of their own
/// that takes `open`'s capabilities by assignment; `open` has a session of
/// fixture_managed.drv open (RA 1.5, Dec -0.25).
void CheckConventions(Checks& checks, CTelescope& open);

}  // namespace msvc

extern "C" void* memcpy(void* target, const void* source, decltype(sizeof 0) size);

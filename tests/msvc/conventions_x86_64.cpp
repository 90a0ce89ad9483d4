// x86_64: one calling convention, the caller removes the arguments; what a
// Visual C++ caller still relies on is `this` in RCX and the constructor
// returning it in RAX.
#include "conventions.h"

extern "C" void VisualCConstructor() __asm__("??0CTelescope@@QEAA@XZ");
extern "C" void VisualCDestructor() __asm__("??1CTelescope@@QEAA@XZ");

namespace msvc {
namespace {

using Word64 = unsigned long long;
// Integer and pointer arguments go in RCX, RDX, R8 and R9 in order.
using IntegerMember = void* (*)(void* self, Word64 first, Word64 second);

void* CallMember(const void* member, void* self, Word64 first = 0, Word64 second = 0) {
    return reinterpret_cast<IntegerMember>(const_cast<void*>(member))(self, first, second);
}

}  // namespace

void CheckConventions(Checks& checks, CTelescope& open) {
    GuardedStorage storage;
    storage.Fill();
    CTelescope* self = &storage.Telescope();

    void* built = CallMember(reinterpret_cast<const void*>(&VisualCConstructor), self);
    MSVC_EXPECT(checks, built == self);  // the constructor returns this in RAX
    MSVC_EXPECT(checks, self->m_bCanSlew == 0 && self->m_bNoSerialPort == 0);  // RCX was this
    MSVC_EXPECT(checks, storage.GuardsIntact());

    void* assigned =
        CallMember(AddressOf(&CTelescope::operator=), self, reinterpret_cast<Word64>(&open));
    MSVC_EXPECT(checks, assigned == self);  // a reference to *this
    MSVC_EXPECT(checks, self->m_bCanGetRADec == open.m_bCanGetRADec);
    MSVC_EXPECT(checks, self->m_bNoSerialPort == 1 && storage.GuardsIntact());

    double ra = 0.0;
    double dec = 0.0;
    void* read = CallMember(AddressOf(&CTelescope::GetRADec), self, reinterpret_cast<Word64>(&ra),
                            reinterpret_cast<Word64>(&dec));
    MSVC_EXPECT(checks, static_cast<int>(reinterpret_cast<Word64>(read)) == 1);
    MSVC_EXPECT(checks, ra == 1.5 && dec == -0.25);

    CallMember(reinterpret_cast<const void*>(&VisualCDestructor), self);
    MSVC_EXPECT(checks, storage.GuardsIntact());
}

}  // namespace msvc

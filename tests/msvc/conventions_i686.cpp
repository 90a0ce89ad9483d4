// i686: members are __thiscall. Each call below sets ECX and pushes the
// arguments itself, then checks EAX and that the member popped them.
#include "conventions.h"

extern "C" int velno_call_thiscall(const void* member, void* self, const unsigned* words, int count,
                                   void** returned);
// The two special members by their Visual C++ names (no member pointer
// can name them).
extern "C" void VisualCConstructor() __asm__("??0CTelescope@@QAE@XZ");
extern "C" void VisualCDestructor() __asm__("??1CTelescope@@QAE@XZ");

namespace msvc {
namespace {

struct Call {
    void* returned;
    int stackChange;
};

Call CallMember(const void* member, void* self, const unsigned* words, int count) {
    Call call{nullptr, 1};
    call.stackChange = velno_call_thiscall(member, self, words, count, &call.returned);
    return call;
}

// The 32-bit words a double argument takes on the stack.
void PutDouble(unsigned* words, double value) {
    memcpy(words, &value, sizeof value);
}

}  // namespace

void CheckConventions(Checks& checks, CTelescope& open) {
    GuardedStorage storage;
    storage.Fill();
    CTelescope* self = &storage.Telescope();

    Call built = CallMember(reinterpret_cast<const void*>(&VisualCConstructor), self, nullptr, 0);
    MSVC_EXPECT(checks, built.returned == self);  // the constructor returns this in EAX
    MSVC_EXPECT(checks, built.stackChange == 0);
    MSVC_EXPECT(checks, self->m_bCanSlew == 0 && self->m_bNoSerialPort == 0);  // ECX was this
    MSVC_EXPECT(checks, storage.GuardsIntact());

    const unsigned source[1] = {reinterpret_cast<unsigned>(&open)};
    Call assign = CallMember(AddressOf(&CTelescope::operator=), self, source, 1);
    MSVC_EXPECT(checks, assign.returned == self);  // a reference to *this
    MSVC_EXPECT(checks, assign.stackChange == 0);
    MSVC_EXPECT(checks, self->m_bCanGetRADec == open.m_bCanGetRADec);
    MSVC_EXPECT(checks, self->m_bNoSerialPort == 1 && storage.GuardsIntact());

    double ra = 0.0;
    double dec = 0.0;
    const unsigned references[2] = {reinterpret_cast<unsigned>(&ra),
                                    reinterpret_cast<unsigned>(&dec)};
    Call read = CallMember(AddressOf(&CTelescope::GetRADec), self, references, 2);
    MSVC_EXPECT(checks, read.returned == reinterpret_cast<void*>(1));
    MSVC_EXPECT(checks, read.stackChange == 0);  // the member popped its 8 bytes
    MSVC_EXPECT(checks, ra == 1.5 && dec == -0.25);

    unsigned target[4];
    PutDouble(target, 0.75);
    PutDouble(target + 2, 0.125);
    Call slew = CallMember(AddressOf(&CTelescope::SlewToRADec), self, target, 4);
    MSVC_EXPECT(checks, slew.returned == reinterpret_cast<void*>(1));
    MSVC_EXPECT(checks, slew.stackChange == 0);  // 16 bytes

    unsigned site[5];
    PutDouble(site, 0.8);
    PutDouble(site + 2, 0.2);
    site[4] = 60;
    Call position = CallMember(AddressOf(&CTelescope::UpdatePosition), self, site, 5);
    MSVC_EXPECT(checks, position.returned == reinterpret_cast<void*>(1));
    MSVC_EXPECT(checks, position.stackChange == 0);  // 20 bytes

    Call destroyed =
        CallMember(reinterpret_cast<const void*>(&VisualCDestructor), self, nullptr, 0);
    MSVC_EXPECT(checks, destroyed.stackChange == 0);
    MSVC_EXPECT(checks, storage.GuardsIntact());
}

}  // namespace msvc

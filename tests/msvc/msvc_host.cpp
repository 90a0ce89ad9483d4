// A host built for the Visual C++ ABI from velno/telescope.h alone (clang
// --target=*-pc-windows-msvc, lld-link, velno.lib; no C runtime). It runs
// the sequence a host runs, once per driver:
//   fixture_managed.drv  known readings, so results are checked exactly, and
//                        the calling-convention checks (conventions_*.cpp);
//   simulator.drv        the shipped simulated mount;
//   lx200.drv            over the COM port named by VELNO_E2E_LX200_PORT;
//   msvc_lx200.drv       a driver built like this host, on that port too.
// The serial sessions are left out, saying so, when no port is named.
// Prints "N passed, N failed"; the exit code is the number failed.
#include "conventions.h"
#include "message_boxes.h"
#include "msvc_runtime.h"
#include "velno/telescope.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

msvc::Checks checks;
msvc::MessageBoxAnswerer answerer;

#define EXPECT(condition) MSVC_EXPECT(checks, condition)

// Appends `text` to `buffer` (of `size` characters) after what it holds.
void Append(wchar_t* buffer, int size, const wchar_t* text) {
    int n = 0;
    while (buffer[n] != L'\0') {
        ++n;
    }
    for (; *text != L'\0' && n < size - 1; ++text) {
        buffer[n++] = *text;
    }
    buffer[n] = L'\0';
}

// The library's default host keeps the profile in %APPDATA%\<exe name>.ini:
// write there what a user's earlier Configure would have stored.
void StoreChoice(int port, const wchar_t* driver) {
    wchar_t path[600] = {};
    wchar_t executable[260] = {};
    GetEnvironmentVariableW(L"APPDATA", path, 300);
    GetModuleFileNameW(nullptr, executable, 260);
    const wchar_t* name = executable;
    for (const wchar_t* c = executable; *c != L'\0'; ++c) {
        if (*c == L'\\' || *c == L'/') {
            name = c + 1;
        }
    }
    Append(path, 600, L"\\");
    Append(path, 600, name);
    Append(path, 600, L".ini");
    wchar_t digits[8] = {};
    int n = 0;
    for (int rest = port; n == 0 || rest != 0; rest /= 10) {
        digits[n++] = static_cast<wchar_t>(L'0' + rest % 10);
    }
    for (int i = 0; i < n / 2; ++i) {
        const wchar_t swap = digits[i];
        digits[i] = digits[n - 1 - i];
        digits[n - 1 - i] = swap;
    }
    WritePrivateProfileStringW(L"Telescope", L"Port", digits, path);
    WritePrivateProfileStringW(L"Telescope", L"Driver", driver, path);
}

bool Near(double a, double b, double tolerance) {
    return a - b < tolerance && b - a < tolerance;
}

// Opens a session with the stored driver; the library's message box says
// the telescope is under control, and the answerer clicks it away.
bool Open(CTelescope& telescope, const char* driver) {
    msvc::Print("-- ");
    msvc::Print(driver);
    msvc::Print("\n");
    const int boxes = answerer.Count();
    const int opened = telescope.OpenCommSession();
    EXPECT(opened == 1);
    EXPECT(answerer.Count() == boxes + 1);
    if (answerer.Count() > boxes) {
        msvc::Print("   message: ");
        msvc::PrintWide(answerer.LastText());
        msvc::Print("\n");
    }
    EXPECT(telescope.IsConnected() == opened);
    return opened == 1;
}

// The eight fields, read on the host's side, against the library's answers.
void CheckFields(CTelescope& telescope, int noSerialPort) {
    EXPECT(telescope.m_bCanSlew == telescope.CanSlew());
    EXPECT(telescope.m_bCanSetPos == telescope.CanSetPos());
    EXPECT(telescope.m_bCanSetTime == telescope.CanSetTime());
    EXPECT(telescope.m_bCanSync == telescope.CanSync());
    EXPECT(telescope.m_bCanGetRADec == telescope.CanGetRADec());
    EXPECT(telescope.m_bCanGetAltAz == telescope.CanGetAltAz());
    EXPECT(telescope.m_bCanGetRADec != 0);
    EXPECT(telescope.m_bNoSerialPort == noSerialPort);
}

void FixtureSession(CTelescope& telescope) {
    StoreChoice(3, L"fixture_managed.drv");
    telescope.LoadDefaults();
    EXPECT(telescope.GetCommPort() == 3);
    if (!Open(telescope, "fixture_managed.drv")) {
        return;
    }
    CheckFields(telescope, 1);
    EXPECT(telescope.m_bCanShutdown != 0);
    double ra = 0.0;
    double dec = 0.0;
    double alt = 0.0;
    double az = 0.0;
    EXPECT(telescope.GetRADec(ra, dec) == 1);
    EXPECT(ra == 1.5 && dec == -0.25);  // exactly what the driver wrote
    EXPECT(telescope.GetAltAz(alt, az) == 1);
    EXPECT(alt == 0.5 && az == 2.5);
    EXPECT(telescope.SlewToRADec(1.0, 0.5) == 1);
    EXPECT(telescope.Sync() == 1);
    EXPECT(telescope.UpdateTime() == 1);
    EXPECT(telescope.UpdatePosition(48.0 * kDegree, 11.5 * kDegree, 60) == 1);
    // fixture_managed has none of the optional motion entry points.
    EXPECT(telescope.CanAbortSlew() == 0 && telescope.CanPark() == 0);
    EXPECT(telescope.CanReportSlewing() == 0 && telescope.CanUnpark() == 0);
    int slewing = 7;
    EXPECT(telescope.IsSlewing(slewing) == 0 && slewing == 7);
    EXPECT(telescope.AbortSlew() == 0 && telescope.Park() == 0 && telescope.Unpark() == 0);
    // Nor motion beyond goto, site or clock: "not supported" through every
    // shape of argument list (pointers, references, doubles).
    double ranges[2] = {};
    int count = 5;
    EXPECT(telescope.CanMoveAxis() == 0 && telescope.CanGetSite() == 0);
    EXPECT(telescope.AxisRates(0, ranges, 1, count) == VELNO_NOT_SUPPORTED && count == 5);
    EXPECT(telescope.MoveAxis(0, 1.0) == VELNO_NOT_SUPPORTED);
    EXPECT(telescope.SetGuideRates(0.004, 0.004) == VELNO_NOT_SUPPORTED);
    int offset = 5;
    EXPECT(telescope.GetSite(alt, az, offset) == VELNO_NOT_SUPPORTED && offset == 5);

    char target[128] = {};
    telescope.SetSlewTarget("M 31");
    telescope.GetSlewTarget(target);
    EXPECT(msvc::Equal(target, "M 31"));

    msvc::CheckConventions(checks, telescope);

    EXPECT(telescope.CloseCommSession() == 1);
    EXPECT(telescope.IsConnected() == 0);
}

void SimulatorSession(CTelescope& telescope) {
    StoreChoice(1, L"simulator.drv");
    telescope.LoadDefaults();
    if (!Open(telescope, "simulator.drv")) {
        return;
    }
    CheckFields(telescope, 1);
    EXPECT(telescope.CanSlew() != 0 && telescope.CanSync() != 0);
    EXPECT(telescope.CanAbortSlew() == 1 && telescope.CanReportSlewing() == 1);
    EXPECT(telescope.CanPark() == 1 && telescope.CanUnpark() == 1);
    EXPECT(telescope.UpdatePosition(48.0 * kDegree, 11.5 * kDegree, 60) == 1);
    EXPECT(telescope.UpdateTime() == 1);
    double ra = -1.0;
    double dec = -9.0;
    EXPECT(telescope.GetRADec(ra, dec) == 1);
    EXPECT(ra >= 0.0 && ra < 360.0 * kDegree && dec >= -90.0 * kDegree && dec <= 90.0 * kDegree);
    EXPECT(telescope.SlewToRADec(ra, dec + (dec > 0 ? -2.0 : 2.0) * kDegree) == 1);
    int slewing = 0;
    EXPECT(telescope.IsSlewing(slewing) == 1);
    EXPECT(telescope.AbortSlew() == 1);
    EXPECT(telescope.Sync() == 1);
    EXPECT(telescope.CloseCommSession() == 1);
}

// lx200.drv, then the Visual C++-built driver, against telescope-sim.
void SerialSessions(CTelescope& telescope, int port) {
    StoreChoice(port, L"lx200.drv");
    telescope.LoadDefaults();
    EXPECT(telescope.GetCommPort() == port);
    double ra = -1.0;
    double dec = -9.0;
    if (Open(telescope, "lx200.drv")) {
        CheckFields(telescope, 0);
        EXPECT(telescope.UpdatePosition(48.0 * kDegree, 11.5 * kDegree, 60) == 1);
        EXPECT(telescope.UpdateTime() == 1);
        EXPECT(telescope.GetRADec(ra, dec) == 1);
        double alt = -9.0;
        double az = -1.0;
        EXPECT(telescope.GetAltAz(alt, az) == 1);
        EXPECT(az >= 0.0 && az < 360.0 * kDegree);
        EXPECT(telescope.SlewToRADec(ra, dec + (dec > 0 ? -1.0 : 1.0) * kDegree) == 1);
        for (int i = 0; i < 300; ++i) {  // the simulator slews at 20 degrees/s
            int slewing = 1;
            if (telescope.IsSlewing(slewing) != 1 || slewing == 0) {
                break;
            }
            Sleep(100);
        }
        EXPECT(telescope.Sync() == 1);
        EXPECT(telescope.GetRADec(ra, dec) == 1);
        EXPECT(telescope.CloseCommSession() == 1);
    }

    StoreChoice(port, L"msvc_lx200.drv");
    telescope.LoadDefaults();
    if (Open(telescope, "msvc_lx200.drv")) {
        CheckFields(telescope, 0);
        double driverRa = -1.0;
        double driverDec = -9.0;
        EXPECT(telescope.GetRADec(driverRa, driverDec) == 1);
        // The same mount, read a moment later by another driver.
        EXPECT(Near(driverRa, ra, 0.5 * kDegree) && Near(driverDec, dec, 0.5 * kDegree));
        EXPECT(telescope.CloseCommSession() == 1);
    }
}

}  // namespace

int HostMain() {
    answerer.Start();
    // The object lives in the host's own storage, as a member or local would.
    msvc::GuardedStorage storage;
    storage.Fill();
    CTelescope* telescope = new (storage.object) CTelescope();
    EXPECT(telescope->m_bCanSlew == 0 && telescope->m_bCanGetAltAz == 0);
    EXPECT(telescope->m_bCanShutdown == 0 && telescope->m_bNoSerialPort == 0);
    EXPECT(telescope->IsConnected() == 0);

    FixtureSession(*telescope);
    SimulatorSession(*telescope);
    const int port = msvc::EnvironmentNumber(L"VELNO_E2E_LX200_PORT");
    if (port > 0) {
        SerialSessions(*telescope, port);
    } else {
        msvc::Print(
            "-- lx200.drv and msvc_lx200.drv left out: VELNO_E2E_LX200_PORT names no port\n");
    }

    telescope->~CTelescope();
    EXPECT(storage.GuardsIntact());
    return checks.Finish();
}

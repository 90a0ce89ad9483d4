// A driver built for the Visual C++ ABI (clang --target=*-pc-windows-msvc,
// lld-link, velno.lib) from velno/driver.h as it is: plain extern "C" entry
// points that read an LX200 mount's position through the Velno... functions.
#include "velno/driver.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int kReplySize = 32;

double Digits(const char*& text) {
    double value = 0.0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10.0 + (*text - '0');
    }
    return value;
}

// "HH:MM.T", "HH:MM:SS", "sDD*MM" and "sDD*MM:SS": the value in units of the
// first field.
bool ParseSexagesimal(const char* text, double& value) {
    double sign = 1.0;
    if (*text == '+' || *text == '-') {
        sign = *text == '-' ? -1.0 : 1.0;
        ++text;
    }
    if (*text < '0' || *text > '9') {
        return false;
    }
    const double units = Digits(text);
    if (*text == '\0') {
        return false;
    }
    ++text;  // ':' or the degree sign
    const double minutes = Digits(text);
    double seconds = 0.0;
    if (*text == '.') {
        ++text;
        seconds = Digits(text) * 6.0;  // tenths of a minute
    } else if (*text == ':') {
        ++text;
        seconds = Digits(text);
    }
    value = sign * (units + minutes / 60.0 + seconds / 3600.0);
    return true;
}

// Asks `command` and takes the reply up to its '#', within the session's
// time-out (tenths of a second).
bool Ask(const char* command, char* reply, int timeout) {
    VelnoSerialBufferEmpty();
    if (VelnoSendData(command) != 1) {
        return false;
    }
    const int waiting = VelnoSerialBufferWait(kReplySize - 1, '#', timeout * 100);
    if (waiting <= 0) {
        return false;
    }
    const int count = waiting < kReplySize - 1 ? waiting : kReplySize - 1;
    VelnoSerialBufferRead(reply, count);
    for (int i = 0; i < count; ++i) {
        if (reply[i] == '#') {
            reply[i] = '\0';
            return true;
        }
    }
    return false;
}

bool Read(const char* command, double& value, int timeout) {
    char reply[kReplySize] = {};
    return Ask(command, reply, timeout) && ParseSexagesimal(reply, value);
}

}  // namespace

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    const char name[] = "LX200 position (Visual C++ build)";
    for (int i = 0; i < static_cast<int>(sizeof name); ++i) {
        buffer[i] = name[i];
    }
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    *baudRate = 9600;
    *parity = VELNO_PARITY_NONE;
    *byteSize = 8;
    *stopBits = VELNO_STOPBITS_ONE;
}

VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    return code == QUERY_GET_RADEC ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    double hours = 0.0;
    return Read(":GR#", hours, timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    double hours = 0.0;
    double degrees = 0.0;
    *ra = *dec = 0.0;
    if (!Read(":GR#", hours, timeout) || !Read(":GD#", degrees, timeout)) {
        return 0;
    }
    *ra = hours * 15.0 * kRadiansPerDegree;
    *dec = degrees * kRadiansPerDegree;
    return 1;
}

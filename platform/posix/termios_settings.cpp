#include "platform/posix/termios_settings.h"

#include <iterator>

namespace velno::platform::posix {
namespace {

struct BaudConstant {
    uint32_t rate;
    speed_t constant;
};

constexpr BaudConstant kBaudConstants[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool BaudToConstant(uint32_t rate, speed_t& constant) {
    for (const BaudConstant& entry : kBaudConstants) {
        if (entry.rate == rate) {
            constant = entry.constant;
            return true;
        }
    }
    return false;
}

uint32_t ConstantToBaud(speed_t constant) {
    for (const BaudConstant& entry : kBaudConstants) {
        if (entry.constant == constant) {
            return entry.rate;
        }
    }
    return 0;
}

bool ByteSizeFlag(uint8_t byteSize, tcflag_t& flag) {
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (byteSize < 5 || byteSize > 8) {
        return false;
    }
    flag = kSizes[byteSize - 5];
    return true;
}

bool ParityFlags(uint8_t parity, tcflag_t& flags) {
    constexpr tcflag_t kParity[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                    PARENB | CMSPAR};
    if (parity >= std::size(kParity)) {
        return false;
    }
    flags = kParity[parity];
    return true;
}

// termios has one stop-bit switch: with 5 data bits CSTOPB means 1.5 stop
// bits, otherwise two, as on the UARTs both interfaces were made for.
bool StopBitsFlag(uint8_t stopBits, uint8_t byteSize, tcflag_t& flag) {
    const bool five = byteSize == 5;
    if (stopBits == 0) {
        flag = 0;
        return true;
    }
    if ((stopBits == 1 && five) || (stopBits == 2 && !five)) {
        flag = CSTOPB;
        return true;
    }
    return false;
}

// Flag bits that termios has no equivalent for.
bool FlagsExpressible(uint32_t flags) {
    return (flags & dcb::fBinary) != 0 && (flags & dcb::fOutxDsrFlow) == 0 &&
           (flags & dcb::fDsrSensitivity) == 0 && (flags & dcb::fNull) == 0 &&
           (flags & dcb::fErrorChar) == 0 && dcb::DtrControl(flags) != dcb::kControlHandshake;
}

}  // namespace

bool ToTermios(const SerialSettings& settings, termios& attributes) {
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
    tcflag_t stop;
    if (!BaudToConstant(settings.BaudRate, speed) || !ByteSizeFlag(settings.ByteSize, size) ||
        !ParityFlags(settings.Parity, parity) ||
        !StopBitsFlag(settings.StopBits, settings.ByteSize, stop) ||
        !FlagsExpressible(settings.Flags)) {
        return false;
    }
    const uint32_t flags = settings.Flags;
    attributes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                            IXOFF | IXANY | IMAXBEL | IUCLC | INPCK | IGNPAR);
    // A break is not a byte; with parity checking on, a byte that fails it is
    // dropped rather than handed on.
    attributes.c_iflag |= IGNBRK;
    if (flags & dcb::fParity) {
        attributes.c_iflag |= INPCK | IGNPAR;
    }
    if (flags & dcb::fOutX) {
        attributes.c_iflag |= IXON;
    }
    if (flags & dcb::fInX) {
        attributes.c_iflag |= IXOFF;
    }
    attributes.c_oflag &= ~OPOST;
    attributes.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE);
    attributes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    attributes.c_cflag |= size | parity | stop | CREAD | CLOCAL;
    if ((flags & dcb::fOutxCtsFlow) || dcb::RtsControl(flags) == dcb::kControlHandshake) {
        attributes.c_cflag |= CRTSCTS;
    }
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    attributes.c_cc[VSTART] = settings.XonChar;
    attributes.c_cc[VSTOP] = settings.XoffChar;
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
    return true;
}

SerialSettings FromTermios(const termios& attributes) {
    SerialSettings settings;
    settings.BaudRate = ConstantToBaud(cfgetospeed(&attributes));
    constexpr uint8_t kSizes[] = {5, 6, 7, 8};
    settings.ByteSize = kSizes[(attributes.c_cflag & CSIZE) == CS5   ? 0
                               : (attributes.c_cflag & CSIZE) == CS6 ? 1
                               : (attributes.c_cflag & CSIZE) == CS7 ? 2
                                                                     : 3];
    const tcflag_t parity = attributes.c_cflag & (PARENB | PARODD | CMSPAR);
    settings.Parity = !(parity & PARENB)  ? 0
                      : (parity & CMSPAR) ? ((parity & PARODD) ? 3 : 4)
                      : (parity & PARODD) ? 1
                                          : 2;
    settings.StopBits = !(attributes.c_cflag & CSTOPB) ? 0 : settings.ByteSize == 5 ? 1 : 2;
    uint32_t flags = dcb::fBinary | (dcb::kControlEnable << dcb::kDtrControlShift);
    flags |= (attributes.c_iflag & INPCK) ? dcb::fParity : 0;
    flags |= (attributes.c_iflag & IXON) ? dcb::fOutX : 0;
    flags |= (attributes.c_iflag & IXOFF) ? dcb::fInX : 0;
    if (attributes.c_cflag & CRTSCTS) {
        flags |= dcb::fOutxCtsFlow | (dcb::kControlHandshake << dcb::kRtsControlShift);
    } else {
        flags |= dcb::kControlEnable << dcb::kRtsControlShift;
    }
    settings.Flags = flags;
    settings.XonChar = static_cast<char>(attributes.c_cc[VSTART]);
    settings.XoffChar = static_cast<char>(attributes.c_cc[VSTOP]);
    settings.EofChar = static_cast<char>(attributes.c_cc[VEOF]);
    return settings;
}

bool SameLineSettings(const termios& wanted, const termios& actual) {
    return wanted.c_iflag == actual.c_iflag && wanted.c_oflag == actual.c_oflag &&
           wanted.c_cflag == actual.c_cflag && wanted.c_lflag == actual.c_lflag &&
           cfgetispeed(&wanted) == cfgetispeed(&actual) &&
           cfgetospeed(&wanted) == cfgetospeed(&actual) && wanted.c_cc[VMIN] == actual.c_cc[VMIN] &&
           wanted.c_cc[VTIME] == actual.c_cc[VTIME];
}

}  // namespace velno::platform::posix

// The LX200 driver's reply readers on any bytes a mount might send: no
// crash, values only inside the documented ranges, every value read back
// from its own reply form, and no reply the readers take ever waited for
// beyond its end (the driver waits for what AngleBytesStillDue names).
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "lx200/lx200_protocol.h"

namespace {

using velno::lx200::AngleReply;
using velno::lx200::Precision;

// For a reply through its '#' that the parser took: every start of it is
// known to lack at least one byte and no more than the rest.
void CheckStillDue(AngleReply kind, std::string_view reply, bool taken) {
    velno::lx200::AngleBytesStillDue(kind, reply);
    if (!taken || reply.empty() || reply.back() != '#' || reply.find('#') != reply.size() - 1) {
        return;
    }
    for (std::size_t read = 0; read < reply.size(); ++read) {
        const std::optional<std::size_t> due =
            velno::lx200::AngleBytesStillDue(kind, reply.substr(0, read));
        FUZZ_PROMISE(due && *due >= 1 && *due <= reply.size() - read);
    }
}

// The distance between two angles on a circle of 360 degrees.
double Around(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::fmin(d, 360.0 - d);
}

void CheckRightAscension(std::string_view reply) {
    const std::optional<double> degrees = velno::lx200::ParseRightAscension(reply);
    velno::lx200::PrecisionOfRightAscension(reply);
    CheckStillDue(AngleReply::RightAscension, reply, degrees.has_value());
    if (!degrees) {
        return;
    }
    FUZZ_PROMISE(std::isfinite(*degrees) && *degrees >= 0.0 && *degrees < 360.0);
    for (const Precision precision : {Precision::High, Precision::Low}) {
        const std::string again = velno::lx200::FormatRightAscension(*degrees, precision) + "#";
        const std::optional<double> back = velno::lx200::ParseRightAscension(again);
        // Half a unit of the form: 0.5 s or 3 s of time.
        const double unit = precision == Precision::High ? 15.0 / 3600 : 15.0 * 6 / 3600;
        FUZZ_PROMISE(back && Around(*back, *degrees) <= unit / 2 + 1e-9);
    }
}

void CheckDeclination(std::string_view reply) {
    const std::optional<double> degrees = velno::lx200::ParseDeclination(reply);
    CheckStillDue(AngleReply::Declination, reply, degrees.has_value());
    if (!degrees) {
        return;
    }
    FUZZ_PROMISE(std::isfinite(*degrees) && std::fabs(*degrees) <= 90.0);
    const std::string again = velno::lx200::FormatDeclination(*degrees, Precision::High) + "#";
    const std::optional<double> back = velno::lx200::ParseDeclination(again);
    FUZZ_PROMISE(back && std::fabs(*back - *degrees) <= 0.5 / 3600 + 1e-9);
}

void CheckAzimuth(std::string_view reply) {
    const std::optional<double> degrees = velno::lx200::ParseAzimuth(reply);
    CheckStillDue(AngleReply::Azimuth, reply, degrees.has_value());
    if (degrees) {
        FUZZ_PROMISE(std::isfinite(*degrees) && *degrees >= 0.0 && *degrees < 360.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply = velno::fuzz::AsText(data, size);
    CheckRightAscension(reply);
    CheckDeclination(reply);
    CheckAzimuth(reply);
    if (size > 0) {
        velno::lx200::ClassifySlewReply(reply[0]);
    }
    return 0;
}

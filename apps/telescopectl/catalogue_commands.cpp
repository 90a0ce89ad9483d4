// J2000 in goto and status.
#include "catalogue_commands.h"

#include <chrono>

#include "angles.h"
#include "catalogue.h"

namespace telescopectl {

double UtcSecondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {

// Converts the J2000 position to the equinox of this moment, shows both and
// hands the one of date to `command` (goto or sync).
int OfDate(Session& s, double raHours, double decDegrees,
           int (*command)(Session&, double raHours, double decDegrees)) {
    if (!CatalogueConversionAvailable()) {
        s.err << "telescopectl: --j2000 needs ERFA, and this telescopectl was built without it; "
                 "give the coordinates of date (JNow)\n";
        return kExitUsage;
    }
    const Equatorial catalogue{HoursToRadians(raHours), DegreesToRadians(decDegrees)};
    const Equatorial ofDate = CatalogueToDate(catalogue, UtcSecondsNow());
    const double raOfDate = RadiansToHours(ofDate.raRadians);
    const double decOfDate = RadiansToDegrees(ofDate.decRadians);
    s.out << "J2000    " << FormatPosition(raHours, decDegrees) << "\n"
          << "is now   " << FormatPosition(raOfDate, decOfDate) << "   JNow\n";
    return command(s, raOfDate, decOfDate);
}

}  // namespace

int GotoJ2000(Session& s, double raHours, double decDegrees) {
    return OfDate(s, raHours, decDegrees, Goto);
}

int SyncOnJ2000(Session& s, double raHours, double decDegrees) {
    return OfDate(s, raHours, decDegrees, SyncOn);
}

std::string J2000Line(const Equatorial& ofDate) {
    if (!CatalogueConversionAvailable()) {
        return "";
    }
    const Equatorial catalogue = DateToCatalogue(ofDate, UtcSecondsNow());
    return "         " +
           FormatPosition(RadiansToHours(catalogue.raRadians),
                          RadiansToDegrees(catalogue.decRadians)) +
           "   J2000\n";
}

}  // namespace telescopectl

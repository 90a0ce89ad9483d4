// The demo's targets stand well above the horizon wherever and whenever the
// tour runs, so a simulator that refuses targets below the horizon accepts them.
#include <gtest/gtest.h>

#include "sky.h"

namespace telescopectl {
namespace {

TEST(SiderealTime, MatchesAKnownInstant) {
    // 2000-01-01 12:00 UTC: GMST 18h41m50.5s.
    EXPECT_NEAR(GreenwichSiderealHours(946728000), 18.697374558, 1e-6);
    // A sidereal day is shorter than a solar day by about 3m56s.
    const double next = GreenwichSiderealHours(946728000 + 86400);
    EXPECT_NEAR(next - 18.697374558, 0.0657098, 1e-5);
}

TEST(DemoTargets, StandHighAtEverySiteAndTime) {
    for (double latitude : {-60.0, -33.9, 0.0, 19.8, 51.4769, 65.0}) {
        for (double longitude : {-118.2, -0.0005, 13.4, 149.1}) {
            for (std::time_t utc = 1767225600; utc < 1767225600 + 86400; utc += 3 * 3600 + 7) {
                const double lst = GreenwichSiderealHours(utc) + longitude / 15.0;
                for (const DemoTarget& target : DemoTargets(latitude, longitude, utc)) {
                    EXPECT_GT(AltitudeDegrees(target.raHours, target.decDegrees, latitude, lst),
                              30.0)
                        << target.name << " at latitude " << latitude;
                    EXPECT_GE(target.raHours, 0.0);
                    EXPECT_LT(target.raHours, 24.0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace telescopectl

// A UTC instant as the two-part Julian dates ERFA takes, in one place for the
// astro/ code built on ERFA.
#pragma once

namespace velno::astro {

struct ErfaDates {
    double utc1, utc2;  // UTC as ERFA's quasi Julian date (also taken as UT1)
    double tt1, tt2;    // Terrestrial Time (also taken as TDB: they differ by < 2 ms)
};

/// The dates of the UTC instant `utcSeconds` (POSIX seconds). TT is UTC plus
/// the leap seconds of ERFA's table (eraDat) plus 32.184 s; a date past the
/// table's end keeps its last leap second (ERFA calls it "dubious", a second
/// or so is nothing here).
ErfaDates DatesOfUtc(double utcSeconds);

}  // namespace velno::astro

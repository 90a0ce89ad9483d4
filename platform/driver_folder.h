// Where driver files are looked for: the folder "drivers" beside the host's
// executable, and on Linux, for a host installed without one (a program in
// /usr/bin), the folder the build installs the shipped drivers into. The
// library's DriverFolder builds on this, and so does telescopectl when it
// looks for the in-process simulator itself, so both follow one rule.
#pragma once

#include <string>

namespace velno::platform {

/// The installed drivers folder, absolute and ending in a separator, fixed
/// when the build is configured (<libdir>/velno/drivers of the install
/// prefix); empty where only the folder beside the executable serves
/// (Windows, whose installer puts the drivers there).
std::string InstalledDriverFolder();

/// `besideExecutable` when that folder exists, even empty; otherwise
/// `installed` when it is not empty and that folder exists; otherwise
/// `besideExecutable` still, so that a driver that does not load is reported
/// under the folder the host was meant to have. A `besideExecutable` that is
/// not absolute (the OS would not say where the executable is: no /proc)
/// would name a folder of the working folder, so it is never answered:
/// `installed` is, even when missing or empty (no folder known).
std::string ChooseDriverFolder(const std::string& besideExecutable, const std::string& installed);

}  // namespace velno::platform

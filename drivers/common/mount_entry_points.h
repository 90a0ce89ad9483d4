// The entry points of a serial driver whose session is one mount object,
// written once for every such driver: DriverInitConnection makes the mount
// and connects it, DriverShutdown drops it, and each operation hands the
// mount its request in degrees and the host its answer in radians.
//
// A driver keeps one MountEntryPoints<ItsMount>, hands it out through
// ThisDriversMount(), and links velno_mount_driver: mount_driver_entries.cpp
// then exports the operations every such driver shares (DriverShutdown,
// the reads, slews, syncs, site and time, stop, slewing and park). The
// driver itself defines what differs: its description, settings and
// DriverQuery, DriverInitConnection, and DriverUnpark where it has one.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "base/angles.h"
#include "common/entry_answers.h"

namespace velno::drivers {

/// `Mount` offers, each bounded by a time-out in tenths of a second and true
/// on success: Connect(timeout), ReadRightAscensionDeclination(raDeg, decDeg,
/// timeout), ReadAltitudeAzimuth(altDeg, azDeg, timeout), Sync(timeout),
/// SyncOn(raDeg, decDeg, timeout),
/// SetSite(latDeg, lonDeg, utcOffsetMinutes, timeout), SetClock(timeout),
/// ReadSite(latDeg, eastLonDeg, utcOffsetMinutes, timeout),
/// ReadClock(utcSeconds, timeout),
/// IsSlewing(moving, timeout), Park(timeout); Slew(raDeg, decDeg, timeout)
/// answering as DriverSlewRADec does; and, where the driver exports the
/// matching entry point, AbortSlew(timeout) or AbortSlew(), and
/// Unpark(timeout). Every entry point answers 0 while no mount is connected.
/// The operations shared by every mount driver, as mount_driver_entries.cpp
/// calls them; each answers as the entry point of the same name.
class MountEntryCalls {
  public:
    virtual void Shutdown() = 0;
    virtual int GetRADec(double* ra, double* dec, int timeout) = 0;
    virtual int GetAltAz(double* alt, double* az, int timeout) = 0;
    virtual int SlewRADec(double raDegrees, double decDegrees, int timeout) = 0;
    virtual int Sync(int timeout) = 0;
    virtual int SyncRADec(double raDegrees, double decDegrees, int timeout) = 0;
    virtual int SetPosition(double latitude, double longitude, int utcOffsetMinutes,
                            int timeout) = 0;
    virtual int SetTime(int timeout) = 0;
    virtual int GetSite(double* latitude, double* longitude, int* utcOffsetMinutes,
                        int timeout) = 0;
    virtual int GetTime(double* utcSeconds, int timeout) = 0;
    virtual int AbortSlew(int timeout) = 0;
    virtual int IsSlewing(int* slewing, int timeout) = 0;
    virtual int Park(int timeout) = 0;

  protected:
    ~MountEntryCalls() = default;
};

/// Defined once in each mount driver: its one MountEntryPoints object.
MountEntryCalls& ThisDriversMount();

template <class Mount>
class MountEntryPoints final : public MountEntryCalls {
  public:
    /// Makes the mount from `arguments` and connects it; without an answer
    /// the mount is dropped again.
    template <class... Arguments>
    int InitConnection(int timeout, Arguments&&... arguments) {
        mount_.emplace(std::forward<Arguments>(arguments)...);
        if (!mount_->Connect(timeout)) {
            mount_.reset();
            return 0;
        }
        return 1;
    }

    void Shutdown() override { mount_.reset(); }

    /// The connected mount, or nullptr.
    Mount* Connected() { return mount_ ? &*mount_ : nullptr; }

    int GetRADec(double* ra, double* dec, int timeout) override {
        double raDegrees = 0.0;
        double decDegrees = 0.0;
        if (!mount_ || !mount_->ReadRightAscensionDeclination(raDegrees, decDegrees, timeout)) {
            return 0;
        }
        *ra = FullTurnRadians(raDegrees);
        *dec = DegreesToRadians(decDegrees);
        return 1;
    }

    int GetAltAz(double* alt, double* az, int timeout) override {
        double altDegrees = 0.0;
        double azDegrees = 0.0;
        if (!mount_ || !mount_->ReadAltitudeAzimuth(altDegrees, azDegrees, timeout)) {
            return 0;
        }
        *alt = DegreesToRadians(altDegrees);
        *az = FullTurnRadians(azDegrees);
        return 1;
    }

    int SlewRADec(double raDegrees, double decDegrees, int timeout) override {
        return mount_ ? mount_->Slew(raDegrees, decDegrees, timeout) : 0;
    }

    int Sync(int timeout) override {
        return Succeeded([&](Mount& m) { return m.Sync(timeout); });
    }

    int SyncRADec(double raDegrees, double decDegrees, int timeout) override {
        return Succeeded([&](Mount& m) { return m.SyncOn(raDegrees, decDegrees, timeout); });
    }

    int SetPosition(double latitude, double longitude, int utcOffsetMinutes, int timeout) override {
        return Succeeded([&](Mount& m) {
            return m.SetSite(RadiansToDegrees(latitude), RadiansToDegrees(longitude),
                             utcOffsetMinutes, timeout);
        });
    }

    int SetTime(int timeout) override {
        return Succeeded([&](Mount& m) { return m.SetClock(timeout); });
    }

    int GetSite(double* latitude, double* longitude, int* utcOffsetMinutes, int timeout) override {
        double latitudeDegrees = 0.0;
        double longitudeDegrees = 0.0;
        int offset = 0;
        if (!mount_ || !mount_->ReadSite(latitudeDegrees, longitudeDegrees, offset, timeout)) {
            return 0;
        }
        *latitude = DegreesToRadians(latitudeDegrees);
        *longitude = DegreesToRadians(longitudeDegrees);
        *utcOffsetMinutes = offset;
        return 1;
    }
    int GetTime(double* utcSeconds, int timeout) override {
        double seconds = 0.0;
        if (!mount_ || !mount_->ReadClock(seconds, timeout)) {
            return 0;
        }
        *utcSeconds = seconds;
        return 1;
    }
    int AbortSlew(int timeout) override {
        return Succeeded([&](Mount& m) {
            // A protocol whose stop command has no reply takes no time-out.
            if constexpr (std::is_invocable_v<decltype(&Mount::AbortSlew), Mount&, int>) {
                return m.AbortSlew(timeout);
            } else {
                return m.AbortSlew();
            }
        });
    }

    int IsSlewing(int* slewing, int timeout) override {
        bool moving = false;
        const bool asked = mount_ && mount_->IsSlewing(moving, timeout);
        return AnswerSlewing(asked, moving, slewing);
    }

    int Park(int timeout) override {
        return Succeeded([&](Mount& m) { return m.Park(timeout); });
    }

    int Unpark(int timeout) {
        return Succeeded([&](Mount& m) { return m.Unpark(timeout); });
    }

  private:
    // 1 when a mount is connected and `request` succeeded on it, else 0.
    template <class Request>
    int Succeeded(Request request) {
        return mount_ && request(*mount_) ? 1 : 0;
    }

    std::optional<Mount> mount_;
};

}  // namespace velno::drivers

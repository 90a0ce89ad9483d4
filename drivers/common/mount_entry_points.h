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
// Motion beyond goto (moves, guide pulses, tracking, pier side) is shared
// the same way; DriverSetGuideRates, which not every mount has, is the
// driver's own.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "base/angles.h"
#include "common/entry_answers.h"
#include "common/rate_range.h"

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
/// Unpark(timeout). For motion: AxisRates(axis) (a list of RateRange),
/// MoveAxis(axis, degreesPerSecond, timeout), PulseGuide(direction,
/// milliseconds, timeout), IsPulseGuiding(guiding, timeout),
/// GuideRates(raDps, decDps, timeout), Tracking(on, timeout),
/// SetTracking(on, timeout), TrackingRates(), TrackingRate(rate, timeout),
/// SetTrackingRate(rate, timeout), PierSide(side, timeout), and
/// EndDueGuides(timeout), which sends the stop of every guide pulse the
/// driver ends itself whose time is up: every entry point calls it first,
/// so such a pulse ends at the next call after its end.
/// Every entry point answers 0 while no mount is connected.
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
    virtual int AxisRates(int axis, double* ranges, int capacity, int* count, int timeout) = 0;
    virtual int MoveAxis(int axis, double degreesPerSecond, int timeout) = 0;
    virtual int PulseGuide(int direction, int milliseconds, int timeout) = 0;
    virtual int IsPulseGuiding(int* guiding, int timeout) = 0;
    virtual int GetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                              int timeout) = 0;
    virtual int GetTracking(int* tracking, int timeout) = 0;
    virtual int SetTracking(int tracking, int timeout) = 0;
    virtual int TrackingRates(int* rates, int capacity, int* count, int timeout) = 0;
    virtual int GetTrackingRate(int* rate, int timeout) = 0;
    virtual int SetTrackingRate(int rate, int timeout) = 0;
    virtual int GetPierSide(int* side, int timeout) = 0;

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
        Mount* mount = Ready(timeout);
        if (!mount || !mount->ReadRightAscensionDeclination(raDegrees, decDegrees, timeout)) {
            return 0;
        }
        *ra = FullTurnRadians(raDegrees);
        *dec = DegreesToRadians(decDegrees);
        return 1;
    }

    int GetAltAz(double* alt, double* az, int timeout) override {
        double altDegrees = 0.0;
        double azDegrees = 0.0;
        Mount* mount = Ready(timeout);
        if (!mount || !mount->ReadAltitudeAzimuth(altDegrees, azDegrees, timeout)) {
            return 0;
        }
        *alt = DegreesToRadians(altDegrees);
        *az = FullTurnRadians(azDegrees);
        return 1;
    }

    int SlewRADec(double raDegrees, double decDegrees, int timeout) override {
        Mount* mount = Ready(timeout);
        return mount ? mount->Slew(raDegrees, decDegrees, timeout) : 0;
    }

    int Sync(int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.Sync(timeout); });
    }

    int SyncRADec(double raDegrees, double decDegrees, int timeout) override {
        return Succeeded(timeout,
                         [&](Mount& m) { return m.SyncOn(raDegrees, decDegrees, timeout); });
    }

    int SetPosition(double latitude, double longitude, int utcOffsetMinutes, int timeout) override {
        return Succeeded(timeout, [&](Mount& m) {
            return m.SetSite(RadiansToDegrees(latitude), RadiansToDegrees(longitude),
                             utcOffsetMinutes, timeout);
        });
    }

    int SetTime(int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.SetClock(timeout); });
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
        return Succeeded(timeout, [&](Mount& m) {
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
        Mount* mount = Ready(timeout);
        const bool asked = mount && mount->IsSlewing(moving, timeout);
        return AnswerSlewing(asked, moving, slewing);
    }

    int Park(int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.Park(timeout); });
    }

    int Unpark(int timeout) {
        return Succeeded(timeout, [&](Mount& m) { return m.Unpark(timeout); });
    }

    int AxisRates(int axis, double* ranges, int capacity, int* count, int timeout) override {
        Mount* mount = Ready(timeout);
        if (!mount) {
            return 0;
        }
        return WriteRateRanges(mount->AxisRates(axis), ranges, capacity, count) ? 1 : 0;
    }

    int MoveAxis(int axis, double degreesPerSecond, int timeout) override {
        return Succeeded(timeout,
                         [&](Mount& m) { return m.MoveAxis(axis, degreesPerSecond, timeout); });
    }

    int PulseGuide(int direction, int milliseconds, int timeout) override {
        return Succeeded(timeout,
                         [&](Mount& m) { return m.PulseGuide(direction, milliseconds, timeout); });
    }

    int IsPulseGuiding(int* guiding, int timeout) override {
        bool running = false;
        const int result =
            Succeeded(timeout, [&](Mount& m) { return m.IsPulseGuiding(running, timeout); });
        *guiding = result != 0 && running ? 1 : 0;
        return result;
    }

    int GetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                      int timeout) override {
        return Succeeded(timeout, [&](Mount& m) {
            return m.GuideRates(*raDegreesPerSecond, *decDegreesPerSecond, timeout);
        });
    }

    int SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond, int timeout) {
        return Succeeded(timeout, [&](Mount& m) {
            return m.SetGuideRates(raDegreesPerSecond, decDegreesPerSecond, timeout);
        });
    }

    int GetTracking(int* tracking, int timeout) override {
        bool on = false;
        const int result = Succeeded(timeout, [&](Mount& m) { return m.Tracking(on, timeout); });
        if (result != 0) {
            *tracking = on ? 1 : 0;
        }
        return result;
    }

    int SetTracking(int tracking, int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.SetTracking(tracking != 0, timeout); });
    }

    int TrackingRates(int* rates, int capacity, int* count, int timeout) override {
        Mount* mount = Ready(timeout);
        if (!mount) {
            return 0;
        }
        return WriteTrackingRates(mount->TrackingRates(), rates, capacity, count) ? 1 : 0;
    }

    int GetTrackingRate(int* rate, int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.TrackingRate(*rate, timeout); });
    }

    int SetTrackingRate(int rate, int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.SetTrackingRate(rate, timeout); });
    }

    int GetPierSide(int* side, int timeout) override {
        return Succeeded(timeout, [&](Mount& m) { return m.PierSide(*side, timeout); });
    }

  private:
    // The connected mount, once the guide pulses whose time is up have had
    // their stop; nullptr while none is connected.
    Mount* Ready(int timeout) {
        if (!mount_) {
            return nullptr;
        }
        mount_->EndDueGuides(timeout);
        return &*mount_;
    }

    // 1 when a mount is connected and `request` succeeded on it, else 0.
    template <class Request>
    int Succeeded(int timeout, Request request) {
        Mount* mount = Ready(timeout);
        return mount && request(*mount) ? 1 : 0;
    }

    std::optional<Mount> mount_;
};

}  // namespace velno::drivers

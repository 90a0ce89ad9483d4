// velno/telescope.h - the host's interface to the telescope library.
//
// A host constructs one CTelescope, calls LoadDefaults(), lets the user pick a
// driver and port with Configure(), opens a session with OpenCommSession(),
// works the telescope with the operations, and ends with CloseCommSession().
//
// Threads: call every member from one thread, the host's user-interface
// thread. Messages and the selection dialog are shown from that thread, and
// the driver runs on it too. Nothing here is safe to call from two threads
// at once.
//
// Results: 1 is success and 0 failure, except where a member says otherwise.
// The library shows its own messages to the user; nothing throws.
//
// Slow or silent telescopes: every call returns within a bounded time, but
// one call may wait several time-outs (5 s each after LoadDefaults), not
// one. A position read is up to two questions to the mount, a slew or a sync
// several, and each question may wait out the time-out; after a reply that
// came too late (or in a shape it cannot have) the shipped serial drivers
// first wait, for at most one more time-out, until the line has gone quiet,
// so that the late reply is not taken for the next one. A read that fails
// this way returns 0 (its values are then 0, not a reading); the next call
// may succeed. Opening a session waits for the driver's connection check in
// the same way. A host shows that it is busy while a call runs rather than
// expecting an answer within one time-out.
#ifndef VELNO_TELESCOPE_H
#define VELNO_TELESCOPE_H

// On Windows the library exports the class from velno.dll; a MinGW host
// imports its members by name without further marking.
#if defined(_WIN32)
#if defined(VELNO_BUILDING_LIBRARY)
#define VELNO_API __declspec(dllexport)
#else
#define VELNO_API
#endif
#elif defined(VELNO_BUILDING_LIBRARY) || defined(__GNUC__)
#define VELNO_API __attribute__((visibility("default")))
#else
#define VELNO_API
#endif

/// Results of the optional members below that can tell these apart from a
/// mount's refusal (0).
#define VELNO_NOT_SUPPORTED (-1)
#define VELNO_INVALID_VALUE (-2)

/// The telescope object. Its layout is part of the interface: exactly eight
/// ints, in this order, no base class and no virtual functions. The module's
/// session state (port, driver, receive ring) is shared by every object in
/// the process, so a host keeps one object at a time.
class VELNO_API CTelescope {
  public:
    /// Sets up the connection state (no port, not connected, empty slew
    /// target). Reads nothing from the profile.
    CTelescope();
    /// Releases what the constructor set up. Close a session first: the
    /// destructor closes none. A copy made by the host's own code (the
    /// class declares no copy constructor) was never set up by the library,
    /// and destroying it changes nothing.
    ~CTelescope();
    /// Copies the eight capability fields; the session state is shared and
    /// is not touched.
    CTelescope& operator=(const CTelescope&);

    /// The driver's answers to its capability queries, unchanged (0 = no;
    /// any other value = yes). They keep their values after a session closes.
    int CanSlew();
    int CanSetPos();
    int CanSetTime();
    int CanSync();
    int CanGetRADec();
    int CanGetAltAz();

    /// The stored port number: 1 means COM1. Not range-checked.
    short GetCommPort();
    void SetCommPort(short port);
    /// 1 while a session is open, else 0.
    int IsConnected();

    /// A 128-byte slot the host may use for the name of its slew target. The
    /// library never interprets it. A longer text is cut to 127 characters.
    /// `buffer` must hold 128 bytes.
    void GetSlewTarget(char* buffer);
    void SetSlewTarget(const char* text);

    /// Loads the driver named in the profile, opens its connection and asks
    /// it to take control. Shows every message itself and returns only after
    /// the user has closed the last one. 1 when the session is open; 0 when
    /// it did not open, and also, without a message, when a session is open
    /// already (that session stays as it is).
    int OpenCommSession();
    /// Shuts the driver down (when it has a shutdown), closes the port and
    /// unloads the driver. Always 1; outside a session it does nothing.
    int CloseCommSession();
    /// Reads "Port" (default 1) and "Driver" (default "lx200.drv") from the
    /// profile section "Telescope" and sets the time-out to 5 seconds.
    void LoadDefaults();
    /// Runs the driver-selection dialog; on OK stores port and driver in the
    /// session state and the profile.
    void Configure();

    /// Position reads: 0 when the driver cannot report it (the references
    /// are then left alone), else the driver's result. Units are the shipped
    /// drivers' convention: radians. A result the driver gives as a success
    /// becomes 0 when a value is NaN, infinite or out of range (RA and
    /// azimuth 0..2pi, Dec and altitude -pi/2..pi/2).
    int GetRADec(double& ra, double& dec);
    int GetAltAz(double& alt, double& az);
    /// Slews to a position given in radians. -1 when the driver cannot slew.
    int SlewToRADec(double ra, double dec);
    int Sync();
    /// Hands the driver an observing position. See the driver header for
    /// what the three values mean to the shipped drivers.
    int UpdatePosition(double latitude, double longitude, int utcOffsetMinutes);
    /// Has the driver set the telescope's clock from the computer's.
    int UpdateTime();

    /// Stopping a slew, its progress, park and unpark: optional entry points
    /// a driver may export (see velno/driver.h). Each Can... member answers 1
    /// while a session is open with a driver that exports the function, and 0
    /// otherwise, also after the session has closed. The others answer 0,
    /// calling nothing, when their Can... member answers 0; else they hand
    /// back the driver's result unchanged (1 success, 0 failure).
    int CanAbortSlew();
    int CanReportSlewing();
    int CanPark();
    int CanUnpark();
    /// Whether SyncToRADec reaches the driver (it exports DriverSyncRADec).
    int CanSyncToRADec();
    /// Stops a slew (or a park) in progress; tracking is left as it was.
    int AbortSlew();
    /// Sets `slewing` to 1 while a slew (or a park) is under way, else 0, and
    /// answers 1; answers 0 when the driver could not tell, leaving `slewing`
    /// alone when it cannot tell at all (CanReportSlewing() is 0).
    int IsSlewing(int& slewing);
    /// Starts the move to the park position; IsSlewing reports it until the
    /// mount is there. A parked mount stops tracking and refuses slews and
    /// syncs until Unpark().
    int Park();
    int Unpark();
    /// Tells the mount that it points at `ra`, `dec` (radians, equinox of
    /// date, as for SlewToRADec), whatever the last slew was: a sync on a
    /// plate-solved position. 0, calling nothing, when no session is open or
    /// the driver does not export DriverSyncRADec; else the driver's result.
    int SyncToRADec(double ra, double dec);

    /// Motion beyond goto, the mount's site and clock: optional entry points
    /// (see velno/driver.h for units, directions and the VELNO_... codes).
    /// Each Can... member answers 1 while a session is open with a driver
    /// that exports that entry point, else 0. The others answer
    /// VELNO_NOT_SUPPORTED (-1), calling nothing, when their Can... member
    /// answers 0; VELNO_INVALID_VALUE (-2), calling nothing, for a value the
    /// driver must never see (unknown axis, direction or rate code, NaN or
    /// infinite numbers, a move rate outside every range of AxisRates, a
    /// guide pulse outside 0..VELNO_MAX_GUIDE_MS); else 1 when the driver
    /// reports success and 0 when it fails or the mount refuses. An answer
    /// the contract does not allow (a NaN rate, a pier side of 7) is a
    /// failure (0) that leaves the references alone.
    int CanReportAxisRates();
    /// Copies at most `capacity` ranges {minimum, maximum} (degrees per
    /// second, 2 * capacity doubles) into `ranges` and their number into
    /// `count`; a driver's answer that is not a set of such ranges fails (0).
    int AxisRates(int axis, double* ranges, int capacity, int& count);
    /// Needs CanReportAxisRates too: the rate is checked against the
    /// driver's ranges (0, a stop, always passes).
    int CanMoveAxis();
    int MoveAxis(int axis, double degreesPerSecond);
    int CanPulseGuide();
    int PulseGuide(int direction, int milliseconds);
    int CanReportPulseGuiding();
    int IsPulseGuiding(int& guiding);
    int CanGetGuideRates();
    int GetGuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond);
    int CanSetGuideRates();
    int SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond);
    int CanGetTracking();
    int GetTracking(int& tracking);
    int CanSetTracking();
    int SetTracking(int tracking);
    int CanListTrackingRates();
    int TrackingRates(int* rates, int capacity, int& count);
    int CanGetTrackingRate();
    int GetTrackingRate(int& rate);
    int CanSetTrackingRate();
    int SetTrackingRate(int rate);
    int CanGetPierSide();
    int GetPierSide(int& side);
    int CanFindHome();
    int FindHome();
    int CanReportAtHome();
    int IsAtHome(int& atHome);
    /// The site the mount keeps (radians, east positive, minutes east of
    /// UTC, as UpdatePosition takes them) and its clock (seconds since
    /// 1970-01-01 UTC).
    int CanGetSite();
    int GetSite(double& latitude, double& longitude, int& utcOffsetMinutes);
    int CanGetTime();
    int GetTime(double& utcSeconds);

    int m_bCanSlew;
    int m_bCanSetPos;
    int m_bCanSetTime;
    int m_bCanSync;
    int m_bCanGetRADec;
    int m_bCanGetAltAz;
    int m_bCanShutdown;
    int m_bNoSerialPort;
};

#endif  // VELNO_TELESCOPE_H

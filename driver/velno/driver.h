/* velno/driver.h - the contract between the telescope library and a driver.
 *
 * A driver is a shared library whose file name ends in ".drv", kept in the
 * folder "drivers/" beside the host's executable (on Linux, for a host
 * without that folder, in the installed drivers folder
 * <libdir>/velno/drivers). The library loads it by
 * file name, looks up the entry points below by their exact names, and calls
 * them on the host's user-interface thread, one call at a time.
 *
 * Writing a driver
 * ----------------
 * Define the entry points you support with VELNO_DRIVER_ENTRY (C linkage,
 * exported) and link against libvelno.so for the Velno... functions. The
 * least a driver needs to open a session: DriverGetCommsParameters,
 * DriverQuery and DriverInitConnection; add DriverDescription to be listed in
 * the selection dialog. A nonzero answer of DriverQuery to a code obliges the
 * driver to export that code's entry point, or the session does not open.
 *
 * The library loads a driver for every session, for every listing of the
 * selection dialog and for every DriverConfig call, and releases it right
 * after. Keep settings made in DriverConfig in a file of your own. Once
 * loaded, a driver's code stays mapped until the process ends (a release
 * does not unmap it), so its static variables may hold what the last load
 * left in them: set a session's state up in DriverInitConnection, never rely
 * on the values a fresh load would have.
 *
 * Threads: a driver that starts threads ends them in DriverShutdown (and
 * threads a DriverConfig or DriverDescription call starts, before it
 * returns). No driver code may run after DriverShutdown has returned. The
 * library keeps the module mapped so that a careless driver's thread cannot
 * crash the host outright, but such a thread still runs on in the host's
 * process, holding whatever it holds.
 *
 * Units and conventions (what the host and the shipped drivers agree on)
 * ---------------------------------------------------------------------
 *  - DriverGetRADec writes right ascension and declination in RADIANS, so a
 *    position read can be handed straight back to CTelescope::SlewToRADec.
 *    RA lies in [0, 2*pi), Dec in [-pi/2, pi/2].
 *  - DriverGetAltAz writes altitude and azimuth in RADIANS; azimuth is
 *    measured from north through east, in [0, 2*pi).
 *  - A read the driver reports as done whose values are NaN, infinite or
 *    outside these ranges reaches the host as a failed read (0). A full
 *    turn (RA or azimuth = 2*pi) still passes, as does a value a rounding
 *    step (1e-9 rad) past a limit.
 *  - DriverSlewRADec receives DEGREES: the library multiplies the host's
 *    radians by 57.2957795130823 on the way.
 *  - RA/Dec are apparent coordinates of the equinox of date ("JNow"), which
 *    is what hand controllers and INDI's EQUATORIAL_EOD_COORD use.
 *  - DriverSetPosition(latitude, longitude, utcOffsetMinutes, timeout):
 *    the observing site's latitude (north positive) and longitude (EAST
 *    positive), both in RADIANS, and the site's local-time offset from UTC
 *    in minutes, east positive (Central Europe in winter: +60; New York in
 *    winter: -300).
 *  - DriverSetTime(timeout) sets the telescope's clock from the computer's
 *    clock, in UTC, together with the UTC offset last given by
 *    DriverSetPosition in this session (or the computer's own offset when
 *    none was given). Where the mount's protocol cannot carry the offset
 *    exactly, the mount's UTC is kept exact and its local time follows.
 *  - DriverSync(timeout) tells the mount that it points at the target of
 *    the last DriverSlewRADec of this session; without one it answers 0.
 *  - DriverSyncRADec(raDegrees, decDegrees, timeout), optional, tells the
 *    mount that it points at the given position: DEGREES, JNow, as for
 *    DriverSlewRADec (plate solving syncs on the solved position).
 *  - Results of the operations: 1 success, 0 failure. DriverSlewRADec
 *    answers -1 only where the mount refuses the target as unreachable.
 *  - Optional entry points (DriverAbortSlew, DriverIsSlewing, DriverPark,
 *    DriverUnpark, DriverSyncRADec, below) need no DriverQuery code:
 *    export them or not.
 *
 * drivers/README.md explains these with examples and shows a minimal driver.
 */
#ifndef VELNO_DRIVER_H
#define VELNO_DRIVER_H

#ifdef __cplusplus
#define VELNO_EXTERN_C extern "C"
#else
#define VELNO_EXTERN_C
#endif

/** Marks a function the library or a driver exports to the other side. */
#ifdef _WIN32
#define VELNO_DRIVER_ENTRY VELNO_EXTERN_C __declspec(dllexport)
#else
#define VELNO_DRIVER_ENTRY VELNO_EXTERN_C __attribute__((visibility("default")))
#endif

/** Size of the buffer DriverDescription writes into, NUL included. */
#define DRIVER_DESCRIPTION_SIZE 128

/** Baud rate a driver reports when it manages its own connection: the
 *  library then opens no serial port and DriverInitConnection gets 0. */
#define BAUD_NO_SERIAL_PORT (-1)

/* Capability codes DriverQuery is asked, in this order, at every session
 * opening. Code 2 is never asked. */
#define QUERY_GET_RADEC 0    /* DriverGetRADec */
#define QUERY_GET_ALTAZ 1    /* DriverGetAltAz */
#define QUERY_SLEW 3         /* DriverSlewRADec */
#define QUERY_SET_TIME 4     /* DriverSetTime */
#define QUERY_SET_POSITION 5 /* DriverSetPosition */
#define QUERY_SYNC 6         /* DriverSync */
#define QUERY_SHUTDOWN 7     /* DriverShutdown */

/* Encodings of DriverGetCommsParameters' parity and stop bits. */
#define VELNO_PARITY_NONE 0
#define VELNO_PARITY_ODD 1
#define VELNO_PARITY_EVEN 2
#define VELNO_PARITY_MARK 3
#define VELNO_PARITY_SPACE 4
#define VELNO_STOPBITS_ONE 0
#define VELNO_STOPBITS_ONE_AND_HALF 1
#define VELNO_STOPBITS_TWO 2

/* ---- Entry points a driver exports ----------------------------------------
 * Every operation gets the time-out last, in tenths of a second (50 = 5 s);
 * a driver bounds every wait of its own by it. */

/** Writes the driver's name, NUL-terminated, at most 127 characters, into
 *  `buffer` (DRIVER_DESCRIPTION_SIZE bytes). Called by the selection dialog. */
typedef void (*DriverDescriptionFn)(char* buffer);
/** Lets the user configure the driver; returns when done. `module` is the
 *  handle under which the library loaded this very file. */
typedef void (*DriverConfigFn)(void* module);
/** Writes all four: baud rate (or BAUD_NO_SERIAL_PORT), parity (0 none,
 *  1 odd, 2 even, 3 mark, 4 space), data bits (5..8), stop bits (0 one,
 *  1 one and a half, 2 two). */
typedef void (*DriverGetCommsParametersFn)(int* baudRate, int* parity, int* byteSize,
                                           int* stopBits);
/** Nonzero when the capability `code` is supported (and its entry point
 *  exported). The answer is kept unchanged by the library. */
typedef int (*DriverQueryFn)(int code);
/** Makes contact with the telescope; nonzero when it is under control. In
 *  serial mode the port is open and the Velno functions work already. */
typedef int (*DriverInitConnectionFn)(int timeout);
/** Ends the driver's control. The port is still open. May follow an
 *  DriverInitConnection that failed: never assume a working connection.
 *  Ends every thread the driver started: none may outlive this call. */
typedef void (*DriverShutdownFn)(void);
typedef int (*DriverGetRADecFn)(double* ra, double* dec, int timeout);
typedef int (*DriverGetAltAzFn)(double* alt, double* az, int timeout);
typedef int (*DriverSlewRADecFn)(double raDegrees, double decDegrees, int timeout);
typedef int (*DriverSetTimeFn)(int timeout);
typedef int (*DriverSetPositionFn)(double latitude, double longitude, int utcOffsetMinutes,
                                   int timeout);
typedef int (*DriverSyncFn)(int timeout);

/* ---- Optional entry points ------------------------------------------------
 * A driver may also export any of these. The library looks each up by name
 * when it binds the driver for a session, asks no DriverQuery code for them
 * and shows no message when one is missing: the export itself is the
 * capability (CTelescope::CanAbortSlew and its kin report it). They follow the
 * conventions of the operations above: called only while the session is
 * open, on the host's thread, with the session's time-out last (tenths of a
 * second), answering 1 for success and 0 for failure. A driver that finds
 * after connecting that its mount lacks one answers 0 from it. */

/** Stops every motion the mount makes on a command: a goto (a park
 *  included) or a move. Sidereal tracking is left as it was, so the mount
 *  stays on the sky where it stopped. 1 when the mount took the command. */
typedef int (*DriverAbortSlewFn)(int timeout);
/** Writes 1 to *slewing while a goto (or a park) is under way, else 0; writes
 *  it on every call. Answers 1 when the mount was asked and answered, 0 when
 *  it could not be asked (*slewing is then 0 and means nothing). */
typedef int (*DriverIsSlewingFn)(int* slewing, int timeout);
/** Starts moving the mount to its park position; there it stops tracking
 *  and refuses gotos and syncs until DriverUnpark. Returns when the mount
 *  has taken the command: DriverIsSlewing reports 1 until it is there.
 *  Parking a parked mount answers 1. */
typedef int (*DriverParkFn)(int timeout);
/** Makes a parked mount usable again: tracking resumes and gotos are
 *  accepted. Unparking a mount that is not parked answers 1. */
typedef int (*DriverUnparkFn)(int timeout);
/** Tells the mount that it points at `raDegrees`, `decDegrees` (DEGREES,
 *  equinox of date, as DriverSlewRADec gets them), whatever the last goto
 *  was. RA in [0, 360), Dec in [-90, 90]. A parked mount refuses it (0). */
typedef int (*DriverSyncRADecFn)(double raDegrees, double decDegrees, int timeout);

/* ---- Motion beyond goto, site and clock: optional entry points -----------
 * Export them or not, as the optional entry points above; each has its own
 * CTelescope::Can... member. Before one is called the library has checked
 * what it passes: a known axis, direction or tracking rate, finite numbers,
 * a move rate inside one of the ranges DriverAxisRates reports (or 0), a
 * guide duration of 0..VELNO_MAX_GUIDE_MS. A driver documents (in its README)
 * how motion and goto exclude each other on its mount; the shipped drivers:
 * a goto stops a move, a move or a guide pulse during a goto is refused (0),
 * DriverAbortSlew stops moves and guide pulses too, and a parked mount
 * refuses every motion (0) and stays parked.
 *
 * Directions: on the primary axis a positive rate moves toward increasing
 * right ascension (east on the sky) or increasing azimuth; on the secondary
 * axis toward increasing declination (north) or altitude. */

#define VELNO_AXIS_PRIMARY 0   /* right ascension or azimuth */
#define VELNO_AXIS_SECONDARY 1 /* declination or altitude */

#define VELNO_GUIDE_NORTH 0
#define VELNO_GUIDE_SOUTH 1
#define VELNO_GUIDE_EAST 2 /* increases right ascension */
#define VELNO_GUIDE_WEST 3

#define VELNO_TRACK_SIDEREAL 0
#define VELNO_TRACK_LUNAR 1
#define VELNO_TRACK_SOLAR 2
#define VELNO_TRACK_KING 3

/* Pointing state of a German equatorial mount, numbered as ASCOM's
 * SideOfPier: EAST is the normal state (telescope east of the pier, looking
 * west), WEST the state after a meridian flip. */
#define VELNO_PIER_UNKNOWN (-1)
#define VELNO_PIER_EAST 0
#define VELNO_PIER_WEST 1

#define VELNO_MAX_AXIS_RATES 16    /* ranges DriverAxisRates may write */
#define VELNO_MAX_TRACKING_RATES 4 /* rates DriverTrackingRates may write */
#define VELNO_MAX_GUIDE_MS 60000   /* longest guide pulse */

/** Writes the ranges of move rates `axis` supports into `ranges` as pairs
 *  {minimum, maximum} in DEGREES PER SECOND (0 <= minimum <= maximum,
 *  maximum > 0; a fixed speed is a pair with minimum == maximum), at most
 *  `capacity` pairs, and their number into *count. */
typedef int (*DriverAxisRatesFn)(int axis, double* ranges, int capacity, int* count, int timeout);
/** Starts moving `axis` at `degreesPerSecond` (signed, see Directions), or
 *  stops that axis when it is 0; returns when the mount has the command.
 *  While an axis moves DriverIsSlewing reports 1. Tracking is unchanged
 *  when the move stops. */
typedef int (*DriverMoveAxisFn)(int axis, double degreesPerSecond, int timeout);
/** Starts a guide pulse of `milliseconds` in `direction` at the guide rate
 *  and returns at once; DriverIsPulseGuiding reports 1 until it has ended.
 *  A pulse on the other axis may run at the same time where the mount can;
 *  where it cannot the driver answers 0. */
typedef int (*DriverPulseGuideFn)(int direction, int milliseconds, int timeout);
typedef int (*DriverIsPulseGuidingFn)(int* guiding, int timeout);
/** Guide rates in DEGREES PER SECOND on the sky, per axis. */
typedef int (*DriverGetGuideRatesFn)(double* raDegreesPerSecond, double* decDegreesPerSecond,
                                     int timeout);
typedef int (*DriverSetGuideRatesFn)(double raDegreesPerSecond, double decDegreesPerSecond,
                                     int timeout);
/** Tracking on (1) or off (0). */
typedef int (*DriverGetTrackingFn)(int* tracking, int timeout);
typedef int (*DriverSetTrackingFn)(int tracking, int timeout);
/** Writes the VELNO_TRACK_... rates the mount supports, at most `capacity`,
 *  and their number into *count (at least 1: sidereal). */
typedef int (*DriverTrackingRatesFn)(int* rates, int capacity, int* count, int timeout);
typedef int (*DriverGetTrackingRateFn)(int* rate, int timeout);
typedef int (*DriverSetTrackingRateFn)(int rate, int timeout);
/** Writes VELNO_PIER_EAST, VELNO_PIER_WEST or VELNO_PIER_UNKNOWN. */
typedef int (*DriverGetPierSideFn)(int* side, int timeout);
/** Starts the move to the mount's home position; DriverIsSlewing reports 1
 *  until it is there, then DriverIsAtHome 1 until the next motion. */
typedef int (*DriverFindHomeFn)(int timeout);
typedef int (*DriverIsAtHomeFn)(int* atHome, int timeout);
/** The site the mount keeps: latitude (north positive) and longitude (EAST
 *  positive) in RADIANS, and its local-time offset from UTC in minutes, as
 *  DriverSetPosition takes them. */
typedef int (*DriverGetSiteFn)(double* latitude, double* longitude, int* utcOffsetMinutes,
                               int timeout);
/** The mount's clock as seconds since 1970-01-01 00:00 UTC. */
typedef int (*DriverGetTimeFn)(double* utcSeconds, int timeout);

/* ---- Functions the library exports for serial drivers ---------------------
 * They serve a driver whose baud rate is not BAUD_NO_SERIAL_PORT, while its
 * session is open, on the thread the library called the driver on. Received
 * bytes collect in a 1024-byte ring (at most 1023 unread); the library's
 * reader thread fills it. A negative length or count is refused: the call
 * does nothing and returns 0. */

/** Sends `text` without its terminating NUL. 1 when every byte was written
 *  within the time-out, 0 otherwise (also when no port is open). */
VELNO_DRIVER_ENTRY int VelnoSendData(const char* text);
/** Sends `length` bytes. 1 when every byte was written, else 0. */
VELNO_DRIVER_ENTRY int VelnoSendBinaryData(const char* data, int length);
/** Discards every received byte not yet read. */
VELNO_DRIVER_ENTRY void VelnoSerialBufferEmpty(void);
/** Number of received bytes waiting to be read (0..1023). */
VELNO_DRIVER_ENTRY int VelnoSerialBufferCharCount(void);
/** Moves the `count` oldest unread bytes into `buffer`; no terminator. A
 *  request for more than are waiting delivers only those waiting. */
VELNO_DRIVER_ENTRY void VelnoSerialBufferRead(char* buffer, int count);
/** Empties the ring, sends `command` (without its NUL) and waits until
 *  `replyLength` bytes have arrived or the session's time-out has passed.
 *  1: `reply` holds those bytes and a NUL (replyLength + 1 bytes).
 *  The call returns the moment the reply is complete.
 *  0: no reply in time, the session is closing, no port is open, or
 *  `replyLength` is 1024 or more (the ring can never hold it; refused at
 *  once, nothing is sent); `reply` is untouched. */
VELNO_DRIVER_ENTRY int VelnoExecuteCommand(const char* command, int replyLength, char* reply);
/** As VelnoExecuteCommand for bytes: sends `commandLength` bytes, stores
 *  exactly `replyLength` bytes with no terminator. */
VELNO_DRIVER_ENTRY int VelnoExecuteBinaryCommand(const char* command, int commandLength,
                                                 int replyLength, char* reply);

/* ---- Waiting for replies of unknown length --------------------------------
 * A reply that ends with a terminator, or whose end shows only as the line
 * going quiet, is waited for with these two calls instead of polling the
 * count: the library's reader wakes the caller when the bytes it waits for
 * have arrived. Neither reads anything out of the ring; take the bytes with
 * VelnoSerialBufferRead afterwards. Times are in milliseconds on the steady
 * clock (changes of the system time do not shorten or stretch them). */

/** Waits until the ring holds at least `count` unread bytes or, when
 *  `terminator` is 0..255, holds an unread byte equal to it (-1: no
 *  terminator), for at most `timeoutMs` milliseconds. Bytes already unread
 *  when it is called count.
 *  Returns the number of unread bytes (>= 1) as soon as that holds;
 *  0 when the time ran out, the session's port closed (or none is open) or
 *  the line hung up first (bytes that came before a hang-up still count);
 *  -1 for arguments it cannot use: count < 1 or count > 1023, timeoutMs < 0,
 *  terminator outside -1..255. A timeoutMs of 0 looks once. */
VELNO_DRIVER_ENTRY int VelnoSerialBufferWait(int count, int terminator, int timeoutMs);
/** Waits until no byte has arrived on the line for `quietMs` milliseconds,
 *  for at most `timeoutMs` milliseconds in all. The silence is counted from
 *  the call at the earliest: a line quiet before it still waits `quietMs`,
 *  so a late reply on its way is seen. Bytes that arrive meanwhile stay in
 *  the ring (empty it afterwards to discard them).
 *  Returns 1 when the line went quiet; 0 when bytes kept arriving until the
 *  time ran out, or no port is open (or it closed meanwhile); -1 for
 *  arguments it cannot use: quietMs < 0, timeoutMs < 0, or quietMs greater
 *  than timeoutMs (a silence that could never be seen in time). */
VELNO_DRIVER_ENTRY int VelnoSerialBufferWaitQuiet(int quietMs, int timeoutMs);

#endif /* VELNO_DRIVER_H */

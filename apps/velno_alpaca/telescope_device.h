// Telescope device 0: the Alpaca Telescope interface (ITelescopeV4) mapped
// onto one CTelescope. Each member is a row of a table (GET and PUT apart);
// members the library has nothing for answer NotImplemented, never a value
// the server would have to make up.
//
// What the server keeps itself, because the library holds no such state:
// the target coordinates, whether the mount is parked (from the server's
// park and unpark: a mount parked stays parked when the session closes, so
// a session that opens on the same driver and port finds it parked where
// the driver can unpark it; any other mount opens unparked), and the site: the mount's where the
// driver can tell it, else what a client set (kept in the profile, section "Alpaca", for sidereal
// time across runs), else, on a simulator, the simulator's. The drivers take no elevation, so
// elevation is only kept; until a client sets one it reads 0 (sea level), which nothing the server
// computes depends on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "alpaca_protocol.h"
#include "library_worker.h"
#include "server_host.h"
#include "site.h"

namespace velno_alpaca {

enum class Method { Get, Put };

struct DeviceOptions {
    /// How long a request waits for its turn at the library and the call
    /// itself: one driver time-out.
    std::chrono::milliseconds callWait{5000};
    /// How long PUT connected=true waits for the session to open.
    std::chrono::milliseconds connectWait{60000};
    /// How long the synchronous slews wait for the mount to arrive.
    std::chrono::milliseconds slewWait{600000};
    /// How many requests may wait at once for a slew, a connect or a
    /// disconnect: fewer than the server's request threads, so that stops
    /// and reads always find one free.
    int longWaits = 12;
    /// The port chosen on the command line for this run (0: the profile's).
    int port = 0;
    std::string version = "unknown";
    /// Slews near the Sun are allowed (--yes-i-have-a-solar-filter).
    bool solarFilter = false;
    /// The mount is a simulator (--simulator): where the driver cannot tell
    /// the site and the profile holds none, the simulator's is known.
    bool simulator = false;
};

/// What the driver said it can do, read when the session opened.
struct Capabilities {
    bool slew = false, sync = false, setPosition = false, setTime = false;
    /// The driver exports DriverSyncRADec: a sync on any coordinates.
    bool syncOnCoordinates = false;
    bool readRaDec = false, readAltAz = false;
    bool abort = false, reportSlewing = false, park = false, unpark = false;
};

class TelescopeDevice {
  public:
    TelescopeDevice(velno::programs::LibraryWorker& worker, ServerHost& host,
                    DeviceOptions options);

    /// Whether `member` exists for `method`.
    bool Knows(Method method, const std::string& member) const;
    /// Answers the member into `envelope`. Throws BadRequest for a request
    /// that cannot be read; Alpaca errors go into the envelope.
    void Answer(Method method, const std::string& member, const Parameters& parameters,
                Envelope& envelope);

    bool Connected() const;
    /// Disconnected, with no connect under way: the driver and port may be
    /// changed. Called on the worker, it holds until the next job.
    bool Idle() const;
    /// For the log and configureddevices: "velno: lx200.drv".
    std::string Name() const;
    /// On the worker, before it ends: stops a moving mount and closes the
    /// session. Lines for the log go to `log`.
    void CloseForExit(CTelescope& telescope, std::ostream& log);
    /// Ends the synchronous slews' waits (the server is stopping).
    void StopWaiting();

  private:
    using Handler = std::function<Json(const Parameters&)>;
    class LongWait;
    void AddMembers();
    void AddCommonMembers();
    void AddPositionMembers();
    void AddMotionMembers();
    void AddSiteMembers();
    void AddRequiredMembers();
    void AddUnimplemented();
    void Get(const std::string& member, Handler handler);
    void Put(const std::string& member, Handler handler);

    // Library calls on the worker; failures become DeviceError.
    template <class Result>
    Result OnWorker(std::function<Result(CTelescope&)> call, std::chrono::milliseconds wait);
    int Call(const std::string& what, std::function<int(CTelescope&)> call);

    Capabilities Caps() const;
    void RequireConnected() const;
    /// A getter for a value the client set earlier: ValueNotSet until then.
    Handler StoredValue(std::optional<double> TelescopeDevice::*field, std::string name);
    void RequireUnparked() const;
    std::pair<double, double> ReadRaDec();
    std::pair<double, double> ReadAltAz();
    std::optional<bool> ReadSlewing();

    Json Connect(bool wait);
    Json Disconnect();
    void Want(bool connected);
    void Settle(CTelescope& telescope);
    void OpenSession(CTelescope& telescope);
    void CloseSession(CTelescope& telescope);
    void LearnSite(const std::optional<velno::programs::MountSite>& mountSite);
    void EndSlewWaits(const std::string& why);
    Json SlewTo(double raHours, double decDegrees, bool wait);
    Json SyncTo(double raHours, double decDegrees);
    void SyncOnLastGotoTarget(double raHours, double decDegrees);
    void WaitForSlewEnd(unsigned slew);
    Json Park();
    Json Unpark();
    Json AbortSlew();
    bool AtPark();
    Json SetSite(std::optional<double> latitude, std::optional<double> longitude);
    Json SetUtcDate(const std::string& text);
    Json DeviceState();
    static void CheckCoordinates(double raHours, double decDegrees);
    void RefuseNearTheSun(double raHours, double decDegrees);

    velno::programs::LibraryWorker& worker_;
    ServerHost& host_;
    DeviceOptions options_;
    std::map<std::string, Handler> getters_;
    std::map<std::string, Handler> putters_;

    mutable std::mutex mutex_;
    // Connect and disconnect requests only say which state is wanted; one
    // job on the worker at a time (Settle) opens or closes the session until
    // it is so. A second connect never opens it twice, and the last request
    // wins: a disconnect during a connect closes what the connect opened.
    bool wanted_ = false;
    bool settling_ = false;
    bool connected_ = false;
    std::string openFailure_;  // why the last open failed
    std::condition_variable settled_;
    bool stopping_ = false;
    // Counts the gotos and what ends them (stop, park, disconnect): a
    // synchronous slew whose goto is no longer the last has not arrived.
    unsigned slew_ = 0;
    std::string slewEnd_;  // what ended the slew before the last
    int longWaits_ = 0;
    Capabilities caps_;
    bool atPark_ = false;
    bool parking_ = false;
    std::string parkedMount_;  // the driver and port atPark_ is about
    std::optional<double> targetRaHours_, targetDecDegrees_;
    // The last goto's coordinates (hours, degrees): drivers without a sync
    // on given coordinates sync only on their slew target.
    std::optional<std::pair<double, double>> lastGoto_;
    std::optional<double> latitude_, longitude_, elevation_;
    std::string driverFile_;
};

}  // namespace velno_alpaca

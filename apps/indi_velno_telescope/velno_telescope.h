// indi_velno_telescope's INDI device: one CTelescope served as an
// INDI::Telescope. The device runs on libindi's event loop; every library
// call that reaches the driver is made on one worker thread, one at a time,
// and waited for a bounded time, so a stuck driver never stops the loop.
#pragma once

#include <indiguiderinterface.h>
#include <inditelescope.h>

#include <chrono>
#include <functional>
#include <optional>

#include "indi_host.h"
#include "library_worker.h"
#include "site.h"
#include "slew_progress.h"
#include "velno/telescope.h"

namespace velno_indi {

class VelnoTelescope : public INDI::Telescope, public INDI::GuiderInterface {
  public:
    VelnoTelescope();
    ~VelnoTelescope() override;

    const char* getDefaultName() override { return "Velno Telescope"; }
    bool initProperties() override;
    bool updateProperties() override;
    void ISGetProperties(const char* dev) override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[],
                     int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;

  protected:
    bool Connect() override;
    bool Disconnect() override;
    bool ReadScopeStatus() override;
    bool Goto(double raHours, double decDegrees) override;
    bool Sync(double raHours, double decDegrees) override;
    bool Abort() override;
    bool Park() override;
    bool UnPark() override;
    bool updateTime(ln_date* utc, double utcOffsetHours) override;
    bool updateLocation(double latitude, double longitude, double elevation) override;
    bool saveConfigItems(FILE* fp) override;
    // Motion beyond goto (velno_telescope_motion.cpp).
    bool MoveNS(INDI_DIR_NS dir, TelescopeMotionCommand command) override;
    bool MoveWE(INDI_DIR_WE dir, TelescopeMotionCommand command) override;
    bool SetTrackEnabled(bool enabled) override;
    bool SetTrackMode(uint8_t mode) override;
    IPState GuideNorth(uint32_t ms) override;
    IPState GuideSouth(uint32_t ms) override;
    IPState GuideEast(uint32_t ms) override;
    IPState GuideWest(uint32_t ms) override;

  private:
    /// `call` (a library call) on the worker: its answer, or nothing when it
    /// did not return within the limit or the driver is still stuck in an
    /// earlier call; the client is told, except, with `quietWhileStuck`, of
    /// the polls that fail while the driver is stuck.
    std::optional<int> CallLibrary(const char* what, std::function<int()> call,
                                   bool quietWhileStuck = false);
    void LogLibraryMessage(const std::string& text, velno::MessageIcon icon);
    HostSettings OptionSettings() const;
    uint32_t CapabilitiesOfDriver();
    bool SetDriverFile(const char* value);
    bool SetPortDevice(const char* value);
    bool SetPortNumber(double value);
    bool SetDeviceAddress(char* texts[], char* names[], int n);
    bool SetChoice(ISwitchVectorProperty& choice, ISState* states, char* names[], int n);
    bool SetSolarFilter(ISState* states, char* names[], int n);
    bool SunAllowsGoto(double raHours, double decDegrees);
    void SaveOption(const char* property);
    void NoteAppliesAtNextConnection();
    void FollowMotion(const EquatorialRadians& position);
    std::optional<bool> DriverReportsSlewing();
    void FinishMotion(bool arrived);
    void ReadHorizontal();
    int SiteOffsetMinutes() const;
    void ShowMountSite();
    // Motion beyond goto (velno_telescope_motion.cpp).
    void InitMotionProperties();
    void UpdateMotionProperties();
    uint32_t MotionCapabilities();
    void NameSlewRates();
    bool StartMove(int axis, double sign, const char* what);
    bool StopMove(int axis, const char* what);
    IPState StartGuide(int direction, uint32_t ms);
    static void GuideTimerHit(void* device);
    void FollowGuide();
    void EndGuides();
    bool SetGuideRates(double values[], char* names[], int n);
    void ReadGuideRates();
    void ReadPierSide();

    // The host object is registered before the CTelescope is made (on the
    // worker) and goes after it.
    IndiHost host_;
    velno::programs::LibraryWorker worker_{[](CTelescope&) {}};
    CTelescope& telescope_ = worker_.Telescope();
    // How long a library call may take before the device gives up on it: a
    // driver's own waits are bounded by seconds.
    static constexpr std::chrono::seconds kCallLimit{10};

    IText driverFileT_[1]{};
    ITextVectorProperty driverFileTP_{};
    INumber portNumberN_[1]{};
    INumberVectorProperty portNumberNP_{};
    IText portDeviceT_[1]{};
    ITextVectorProperty portDeviceTP_{};
    // The network mode: CONNECTION_MODE (serial or network), DEVICE_ADDRESS
    // (address and port), CONNECTION_TYPE (TCP or UDP).
    ISwitch connectionModeS_[2]{};
    ISwitchVectorProperty connectionModeSP_{};
    IText deviceAddressT_[2]{};
    ITextVectorProperty deviceAddressTP_{};
    ISwitch connectionTypeS_[2]{};
    ISwitchVectorProperty connectionTypeSP_{};
    INumber horizontalN_[2]{};
    INumberVectorProperty horizontalNP_{};
    // Whether a solar filter covers the aperture: gotos near the Sun are
    // refused until a client says so. Never saved, so every start is "none".
    ISwitch solarFilterS_[2]{};
    ISwitchVectorProperty solarFilterSP_{};

    // GUIDE_RATE (x sidereal), where the driver reports its guide rates.
    INumber guideRateN_[2]{};
    INumberVectorProperty guideRateNP_{};
    // The guide pulses under way, by axis, until the driver says they ended.
    bool guidingNS_ = false;
    bool guidingWE_ = false;
    int guideTimer_ = -1;
    double guideGiveUpSeconds_ = 0.0;

    bool optionsLoaded_ = false;
    bool readFailureReported_ = false;
    SlewProgress slewProgress_;
    std::optional<EquatorialRadians> gotoTarget_;
    std::optional<int> clientOffsetMinutes_;
};

}  // namespace velno_indi

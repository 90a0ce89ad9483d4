#include "lx200/lx200_mount.h"

#include <chrono>
#include <cmath>

#include "base/civil_time.h"
#include "common/reply_reader.h"
#include "velno/driver.h"

namespace velno::lx200 {
namespace {

using drivers::Deadline;
using drivers::ReadOutcome;

/// Longest '#'-terminated reply we accept (":CM#" texts run to 33 bytes).
constexpr std::size_t kMaxReply = 96;
/// After the first byte of a variable reply, the rest follows at line speed;
/// a mount that stays quiet this long has nothing more to say.
constexpr int kQuietMilliseconds = 500;
/// How long the connection check waits for ":GA#" or ":Gc#" beyond four
/// times what ":GR#" took.
constexpr int kAltAzProbeMilliseconds = 1000;
/// A setter's one byte followed by another within this time was no
/// setter's answer but the start of a longer, late reply ("12:30:00#",
/// "1Updating..."). At 9600 baud bytes follow each other within about a
/// millisecond, and a USB adapter holds them for at most 16 ms.
constexpr int kTrailMilliseconds = 50;

/// Reads the rest of a variable reply through `terminator` into `reply`,
/// ending early when the line has been quiet for kQuietMilliseconds.
bool ReadTextThrough(char terminator, const Deadline& limit, std::string& reply) {
    char byte = 0;
    for (std::size_t count = 0; count < kMaxReply; ++count) {
        if (!drivers::ReadByte(Deadline::Within(limit, kQuietMilliseconds), byte)) {
            return false;
        }
        reply.push_back(byte);
        if (byte == terminator) {
            return true;
        }
    }
    return false;
}

ReadOutcome Completed(bool complete) {
    return complete ? ReadOutcome::Complete : ReadOutcome::TimedOut;
}

/// ":MS#": '0' alone when the goto starts; a refusal ('1', '2') is followed
/// by its reason as text through '#'.
ReadOutcome ReadSlewStart(const Deadline& deadline, std::string& reply) {
    char first = 0;
    if (!drivers::ReadByte(deadline, first)) {
        return ReadOutcome::TimedOut;
    }
    reply.push_back(first);
    const SlewStart start = ClassifySlewReply(first);
    if (start != SlewStart::BelowHorizon && start != SlewStart::AboveHighLimit) {
        return ReadOutcome::Complete;
    }
    return Completed(ReadTextThrough('#', deadline, reply));
}

/// ":SC": a valid date is followed by two '#'-terminated texts ("Updating
/// planetary data", then blanks) on most products and by nothing on some.
ReadOutcome ReadDateAnswer(const Deadline& deadline, std::string& reply) {
    char first = 0;
    if (!drivers::ReadByte(deadline, first)) {
        return ReadOutcome::TimedOut;
    }
    reply.push_back(first);
    if (first != '1' || !ReadTextThrough('#', deadline, reply)) {
        return ReadOutcome::Complete;
    }
    return Completed(ReadTextThrough('#', deadline, reply));
}

/// An angle reply in as few pieces as its forms allow: a position reply's
/// first bytes ("HH:MM.T#" or "HH:MM:SS", "sDD*MM#" or "sDD*MM:") wake the
/// reader and the driver once, and what follows them ("#", "SS#") once more.
ReadOutcome ReadAngle(AngleReply kind, const Deadline& deadline, std::string& reply) {
    return drivers::ReadThroughShaped(
        '#', [kind](std::string_view sofar) { return AngleBytesStillDue(kind, sofar); }, kMaxReply,
        deadline, reply);
}

ReadOutcome ReadReply(Framing framing, const Deadline& deadline, std::string& reply) {
    char byte = 0;
    switch (framing) {
        case Framing::None:
            return ReadOutcome::Complete;
        case Framing::OneByte:
            if (!drivers::ReadByte(deadline, byte)) {
                return ReadOutcome::TimedOut;
            }
            reply.push_back(byte);
            return ReadOutcome::Complete;
        case Framing::ThroughHash:
            return drivers::ReadThrough('#', kMaxReply, deadline, reply);
        case Framing::RightAscension:
            return ReadAngle(AngleReply::RightAscension, deadline, reply);
        case Framing::Declination:
            return ReadAngle(AngleReply::Declination, deadline, reply);
        case Framing::Azimuth:
            return ReadAngle(AngleReply::Azimuth, deadline, reply);
        case Framing::SlewStart:
            return ReadSlewStart(deadline, reply);
        case Framing::DateAnswer:
            return ReadDateAnswer(deadline, reply);
    }
    return ReadOutcome::TimedOut;
}

/// The answer to ":Gc#", the clock format: "12#" or "24#" (Gemini: "(24)#").
/// The '0'/'1' answers of setters answered late may stand before it, as
/// they have no '#' of their own.
bool IsClockFormatAnswer(std::string_view reply) {
    for (std::string_view format : {"12#", "24#", "(12)#", "(24)#"}) {
        if (reply.size() >= format.size() && reply.substr(reply.size() - format.size()) == format &&
            reply.substr(0, reply.size() - format.size()).find_first_not_of("01") ==
                std::string_view::npos) {
            return true;
        }
    }
    return false;
}

/// A free text (":CM#", ":GVP#") may be anything but the probe's answer.
bool IsFreeText(std::string_view reply) {
    return !IsClockFormatAnswer(reply);
}

/// Whether bytes follow the reply just read. The mount speaks only when
/// asked, so they are the start of another reply: the line is out of step.
bool BytesFollow(Framing framing) {
    if (framing == Framing::OneByte) {
        return VelnoSerialBufferWait(1, -1, kTrailMilliseconds) > 0;
    }
    return VelnoSerialBufferCharCount() > 0;
}

bool IsSlewStart(std::string_view reply) {
    return ClassifySlewReply(reply.front()) != SlewStart::Unrecognised;
}

bool IsDateAnswer(std::string_view reply) {
    return reply.front() == '0' || reply.front() == '1';
}

bool IsDistanceBars(std::string_view reply) {
    return ParseDistanceBars(reply).has_value();
}

// The shapes of the clock replies, for the exchange to check.
std::optional<std::string> IfLocalTime(std::string_view reply) {
    return ParseMountClock(reply, "01/01/26#", 0) ? std::optional<std::string>(reply)
                                                  : std::nullopt;
}
std::optional<std::string> IfLocalDate(std::string_view reply) {
    return ParseMountClock("00:00:00#", reply, 0) ? std::optional<std::string>(reply)
                                                  : std::nullopt;
}

}  // namespace

Lx200Mount::Lx200Mount(const Lx200Settings& settings) : settings_(settings) {}

std::string Lx200Mount::Cmd(std::string_view letters, std::string_view argument) const {
    return Command(letters, argument, CommandStyle{settings_.spaceAfterLetters});
}

bool Lx200Mount::Resynchronise(int timeout) {
    if (line_.Trusted() && VelnoSerialBufferCharCount() > 0) {
        line_.Lose();  // unasked bytes: the rest of a reply thought complete
    }
    if (line_.Trusted()) {
        return true;
    }
    // A quiet spell is no proof: a reply later than the spell still comes.
    if (!line_.Regain(timeout) || !answersClockFormat_) {
        return line_.Trusted();
    }
    if (!drivers::SendCommand(Cmd("Gc"))) {
        line_.Lose();
        return false;
    }
    // Answers to earlier probes have the same shape; bytes after one show
    // that this probe's answer is still to come.
    const Deadline deadline(timeout);
    std::string reply;
    for (;;) {
        reply.clear();
        const ReadOutcome outcome = drivers::ReadThrough('#', kMaxReply, deadline, reply);
        if (outcome == ReadOutcome::TimedOut) {
            line_.Lose();
            return false;
        }
        if (outcome == ReadOutcome::Complete && IsClockFormatAnswer(reply) &&
            VelnoSerialBufferCharCount() == 0) {
            return true;
        }
    }
}

Lx200Mount::Answer Lx200Mount::Exchange(std::string_view command, Framing framing, int timeout,
                                        Fits fits, std::optional<int> windowMilliseconds) {
    Answer answer;
    if (!Resynchronise(timeout)) {
        return answer;
    }
    if (!drivers::SendCommand(command)) {
        line_.Lose();  // part of it may have gone out and be answered
        return answer;
    }
    const Deadline full(timeout);
    const Deadline deadline =
        windowMilliseconds ? Deadline::Within(full, *windowMilliseconds) : full;
    answer.read = ReadReply(framing, deadline, answer.reply);
    answer.fits = answer.read == ReadOutcome::Complete && (!fits || fits(answer.reply)) &&
                  (framing == Framing::None || !BytesFollow(framing));
    if (!answer.fits) {
        line_.Lose();
    }
    return answer;
}

template <std::optional<double> (*Parse)(std::string_view)>
std::optional<double> Lx200Mount::AskAngle(std::string_view letters, Framing framing, int timeout,
                                           std::string& reply) {
    Answer answer = Exchange(Cmd(letters), framing, timeout,
                             [](std::string_view text) { return Parse(text).has_value(); });
    reply = std::move(answer.reply);
    return answer.fits ? Parse(reply) : std::nullopt;
}

bool Lx200Mount::Set(const std::string& command, int timeout) {
    const Answer answer = Exchange(command, Framing::OneByte, timeout, IsSetterAnswer);
    return answer.fits && answer.reply == "1";
}

bool Lx200Mount::RefreshPrecision(int timeout) {
    std::string reply;
    if (!AskAngle<ParseRightAscension>("GR", Framing::RightAscension, timeout, reply)) {
        return false;
    }
    precision_ = PrecisionOfRightAscension(reply);
    return precision_.has_value();
}

void Lx200Mount::ProbeClockFormat(int timeout, int probeMilliseconds) {
    answersClockFormat_ =
        Exchange(Cmd("Gc"), Framing::ThroughHash, timeout, IsClockFormatAnswer, probeMilliseconds)
            .fits;
}

void Lx200Mount::ProbeAltAz(int timeout, int probeMilliseconds) {
    // Silent or not, an answer may still be on its way: the exchange then
    // stops trusting the line.
    answersAltAz_ = Exchange(
                        Cmd("GA"), Framing::ThroughHash, timeout,
                        [](std::string_view reply) { return ParseDeclination(reply).has_value(); },
                        probeMilliseconds)
                        .fits;
}

bool Lx200Mount::Connect(int timeout) {
    // ":GR#" rather than the ACK byte: every LX200-compatible answers it, and
    // its length tells the precision.
    const auto asked = std::chrono::steady_clock::now();
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    const auto answerTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    if (*precision_ == Precision::Low && settings_.preferHighPrecision) {
        // ":U#" toggles and has no reply; a mount that ignores it stays low.
        if (Exchange(Cmd("U"), Framing::None, timeout).fits) {
            RefreshPrecision(timeout);
        }
    }
    // A mount answers ":Gc#" and ":GA#" about as fast as it answered ":GR#".
    const int probeWindow = kAltAzProbeMilliseconds + 4 * static_cast<int>(answerTime.count());
    probeMilliseconds_ = probeWindow;  // for the later first questions of that kind
    // ":Gc#" is the probe that brings the mount back in step after a late
    // reply; a mount that ignores it gets only the quiet line.
    ProbeClockFormat(timeout, probeWindow);
    // Mounts without an altitude axis reading (several LX200 emulations)
    // ignore ":GA#". One short question settles it for the session, so that
    // a host asking Alt/Az does not wait out a time-out at every read.
    ProbeAltAz(timeout, probeWindow);
    return true;
}

bool Lx200Mount::ReadRightAscensionDeclination(double& raDegrees, double& decDegrees, int timeout) {
    std::string reply;
    const std::optional<double> ra =
        AskAngle<ParseRightAscension>("GR", Framing::RightAscension, timeout, reply);
    if (!ra) {
        return false;
    }
    // The handbox user may toggle the precision at any time; follow it.
    precision_ = PrecisionOfRightAscension(reply);
    const std::optional<double> dec =
        AskAngle<ParseDeclination>("GD", Framing::Declination, timeout, reply);
    if (!dec) {
        return false;
    }
    raDegrees = *ra;
    decDegrees = *dec;
    return true;
}

bool Lx200Mount::ReadAltitudeAzimuth(double& altDegrees, double& azDegrees, int timeout) {
    if (!answersAltAz_) {
        return false;
    }
    std::string reply;
    const std::optional<double> alt =
        AskAngle<ParseDeclination>("GA", Framing::Declination, timeout, reply);
    if (!alt) {
        return false;
    }
    const std::optional<double> az = AskAngle<ParseAzimuth>("GZ", Framing::Azimuth, timeout, reply);
    if (!az) {
        return false;
    }
    altDegrees = *alt;
    azDegrees = *az;
    return true;
}

bool Lx200Mount::IsPosition(double raDegrees, double decDegrees) {
    return std::isfinite(raDegrees) && std::isfinite(decDegrees) && std::fabs(decDegrees) <= 90.0;
}

bool Lx200Mount::SendTarget(const Target& target, int timeout) {
    // Check the precision afresh: ":Sr"/":Sd" in the wrong form are refused.
    if (!RefreshPrecision(timeout)) {
        return false;
    }
    return Set(Cmd("Sr", FormatRightAscension(target.raDegrees, *precision_)), timeout) &&
           Set(Cmd("Sd", FormatDeclination(target.decDegrees, *precision_)), timeout);
}

int Lx200Mount::Slew(double raDegrees, double decDegrees, int timeout) {
    if (park_.RefusesGotos()) {
        return 0;
    }
    if (!IsPosition(raDegrees, decDegrees) || !StopMotion()) {
        return 0;
    }
    const Target target{raDegrees, decDegrees};
    if (!SendTarget(target, timeout)) {
        return 0;
    }
    target_ = target;
    // A refusal's reason, which follows its first byte, is read and dropped.
    const Answer answer = Exchange(Cmd("MS"), Framing::SlewStart, timeout, IsSlewStart);
    if (answer.reply.empty()) {
        return 0;
    }
    switch (ClassifySlewReply(answer.reply.front())) {
        case SlewStart::Started:
            motion_.GotoStarted();
            return 1;
        case SlewStart::BelowHorizon:
        case SlewStart::AboveHighLimit:
            return -1;
        case SlewStart::Unrecognised:
            break;
    }
    return 0;
}

bool Lx200Mount::Sync(int timeout) {
    return target_ && SyncOnTarget(*target_, timeout);
}

bool Lx200Mount::SyncOn(double raDegrees, double decDegrees, int timeout) {
    if (!IsPosition(raDegrees, decDegrees)) {
        return false;
    }
    // The goto target stays what it was: DriverSync still means the last goto.
    return SyncOnTarget(Target{raDegrees, decDegrees}, timeout);
}

bool Lx200Mount::SyncOnTarget(const Target& target, int timeout) {
    if (park_.RefusesGotos() || !SendTarget(target, timeout)) {
        return false;
    }
    // The reply names what was synced; its text differs between products.
    return Exchange(Cmd("CM"), Framing::ThroughHash, timeout, IsFreeText).fits;
}

bool Lx200Mount::SetSite(double latitudeDegrees, double eastLongitudeDegrees, int utcOffsetMinutes,
                         int timeout) {
    if (!std::isfinite(latitudeDegrees) || !std::isfinite(eastLongitudeDegrees) ||
        std::fabs(latitudeDegrees) > 90.0 || !velno::IsPlausibleUtcOffset(utcOffsetMinutes)) {
        return false;
    }
    utcOffsetMinutes_ = utcOffsetMinutes;
    const SiteCommands commands =
        ComposeSiteCommands(latitudeDegrees, eastLongitudeDegrees, settings_.longitudeForm,
                            CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.longitude, timeout) && Set(commands.latitude, timeout);
}

bool Lx200Mount::DateTaken(const std::string& command, int timeout) {
    // A '1' whose texts are cut short, or followed by more, may be the start
    // of a late reply to another command ("10:20:30#"): no word that the
    // date was taken.
    const Answer answer = Exchange(command, Framing::DateAnswer, timeout, IsDateAnswer);
    return answer.fits && answer.reply.front() == '1';
}

bool Lx200Mount::SetClock(int timeout) {
    const std::int64_t now = velno::CurrentUnixSeconds();
    const int offset = utcOffsetMinutes_.value_or(velno::ComputerUtcOffsetMinutes(now));
    const ClockCommands commands =
        ComposeClockCommands(now, offset, CommandStyle{settings_.spaceAfterLetters});
    return Set(commands.zone, timeout) && Set(commands.time, timeout) &&
           DateTaken(commands.date, timeout);
}

template <class Value, std::optional<Value> (*Parse)(std::string_view)>
std::optional<Value> Lx200Mount::AskText(std::string_view letters, int timeout) {
    const Answer answer = Exchange(Cmd(letters), Framing::ThroughHash, timeout,
                                   [](std::string_view text) { return Parse(text).has_value(); });
    return answer.fits ? Parse(answer.reply) : std::nullopt;
}

std::optional<int> Lx200Mount::ReadZone(int timeout) {
    return AskText<int, ParseUtcOffset>("GG", timeout);
}

bool Lx200Mount::ReadSite(double& latitudeDegrees, double& eastLongitudeDegrees,
                          int& utcOffsetMinutes, int timeout) {
    std::string reply;
    const std::optional<double> latitude =
        AskAngle<ParseSiteLatitude>("Gt", Framing::ThroughHash, timeout, reply);
    const std::optional<double> longitude =
        latitude ? AskText<double, ParseSiteLongitude>("Gg", timeout) : std::nullopt;
    const std::optional<int> zone = longitude ? ReadZone(timeout) : std::nullopt;
    if (!zone) {
        return false;
    }
    latitudeDegrees = *latitude;
    eastLongitudeDegrees = *longitude;
    utcOffsetMinutes = *zone;
    return true;
}

bool Lx200Mount::ReadClock(double& utcSeconds, int timeout) {
    // The zone first: a mount that crosses midnight between ":GL#" and
    // ":GC#" is then read wrong by a day only if it does so within one
    // exchange, as any reader of these two commands is.
    const std::optional<int> zone = ReadZone(timeout);
    const std::optional<std::string> time =
        zone ? AskText<std::string, IfLocalTime>("GL", timeout) : std::nullopt;
    const std::optional<std::string> date =
        time ? AskText<std::string, IfLocalDate>("GC", timeout) : std::nullopt;
    const std::optional<std::int64_t> utc =
        date ? ParseMountClock(*time, *date, *zone) : std::nullopt;
    if (!utc) {
        return false;
    }
    utcSeconds = static_cast<double>(*utc);
    return true;
}

bool Lx200Mount::AbortSlew() {
    if (!SendStop("Q")) {
        return false;
    }
    park_.Stop();
    motion_.StopAll();
    motion_.GotoEnded();
    return true;
}

bool Lx200Mount::SendStop(std::string_view letters) {
    // A stop has no reply, so it goes out at once, even while the line waits
    // to be trusted again: stopping the mount comes before a quiet line.
    if (!drivers::SendCommand(Cmd(letters))) {
        line_.Lose();  // part of it may have gone out
        return false;
    }
    return true;
}

bool Lx200Mount::IsSlewing(bool& slewing, int timeout) {
    bool goingTo = false;
    const bool asked = ReadDistanceBars(goingTo, timeout);
    if (asked && !goingTo) {
        motion_.GotoEnded();
    }
    if (!asked && !motion_.AnyAxisMoving()) {
        return false;
    }
    slewing = goingTo || motion_.AnyAxisMoving();
    return true;
}

bool Lx200Mount::ReadDistanceBars(bool& slewing, int timeout) {
    if (!answersDistanceBars_) {
        return false;
    }
    const Answer answer = Exchange(Cmd("D"), Framing::ThroughHash, timeout, IsDistanceBars);
    if (answer.Silent()) {
        // Not every compatible has the distance bars; asking again would
        // cost a time-out at every call.
        answersDistanceBars_ = false;
        return false;
    }
    if (!answer.fits) {
        return false;
    }
    slewing = *ParseDistanceBars(answer.reply);
    if (!slewing && park_.Parking()) {
        park_.Arrive();
    }
    return true;
}

bool Lx200Mount::NamesProduct(int timeout) {
    if (!namesProduct_) {
        const Answer answer = Exchange(Cmd("GVP"), Framing::ThroughHash, timeout, IsFreeText);
        if (answer.Silent()) {
            namesProduct_ = false;
        } else if (answer.fits) {
            namesProduct_ = true;
        }
    }
    return namesProduct_ == std::optional<bool>(true);
}

bool Lx200Mount::Park(int timeout) {
    if (!NamesProduct(timeout) || !StopMotion() ||
        !Exchange(Cmd("hP"), Framing::None, timeout).fits) {
        return false;
    }
    if (!park_.Parked()) {
        park_.Start();
    }
    return true;
}

}  // namespace velno::lx200

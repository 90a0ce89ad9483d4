// The private profile for --simulator and --driver runs: entries replaced,
// everything else kept, names matched without regard to case.
#include <gtest/gtest.h>

#include "profile_text.h"

namespace telescopectl {
namespace {

TEST(ProfileOverlay, WritesSectionsIntoAnEmptyProfile) {
    const std::string text = OverlayProfile("", {{"Telescope", "Driver", "lx200.drv"},
                                                 {"Telescope", "Port", "99"},
                                                 {"Ports", "COM99", "/dev/pts/7"}});
    EXPECT_EQ(ReadProfileEntry(text, "telescope", "driver"), "lx200.drv");
    EXPECT_EQ(ReadProfileEntry(text, "Telescope", "Port"), "99");
    EXPECT_EQ(ReadProfileEntry(text, "PORTS", "com99"), "/dev/pts/7");
}

TEST(ProfileOverlay, ReplacesTheDriverAndKeepsTheRest) {
    const std::string saved =
        "; my telescope\n[TELESCOPE]\nport=4\ndriver=nexstar.drv\n\n[Ports]\nCOM4=/dev/ttyUSB3\n";
    const std::string text = OverlayProfile(saved, {{"Telescope", "Driver", "lx200.drv"}});
    EXPECT_EQ(ReadProfileEntry(text, "Telescope", "Driver"), "lx200.drv");
    EXPECT_EQ(ReadProfileEntry(text, "Telescope", "Port"), "4");
    EXPECT_EQ(ReadProfileEntry(text, "Ports", "COM4"), "/dev/ttyUSB3");
    EXPECT_NE(text.find("; my telescope"), std::string::npos);
    EXPECT_EQ(text.find("nexstar.drv"), std::string::npos) << text;
}

TEST(ProfileOverlay, DropsTheEntryFromRepeatedSections) {
    const std::string saved =
        "[Telescope]\nDriver=a.drv\n[Other]\nDriver=keep\n[telescope]\n"
        "Driver=b.drv\n";
    const std::string text = OverlayProfile(saved, {{"Telescope", "Driver", "c.drv"}});
    EXPECT_EQ(text.find("a.drv"), std::string::npos) << text;
    EXPECT_EQ(text.find("b.drv"), std::string::npos) << text;
    EXPECT_EQ(ReadProfileEntry(text, "Telescope", "Driver"), "c.drv");
    EXPECT_EQ(ReadProfileEntry(text, "Other", "Driver"), "keep");
}

TEST(ProfileRead, AnswersEmptyForWhatIsNotThere) {
    EXPECT_EQ(ReadProfileEntry("", "Telescope", "Driver"), std::nullopt);
    EXPECT_EQ(ReadProfileEntry("[Ports]\nDriver=x\n", "Telescope", "Driver"), std::nullopt);
    EXPECT_EQ(ReadProfileEntry("[Telescope]\n;Driver=x\n", "Telescope", "Driver"), std::nullopt);
    EXPECT_EQ(ReadProfileEntry("[Telescope]\n  Driver =  x.drv \n", "Telescope", "Driver"),
              "x.drv");
}

}  // namespace
}  // namespace telescopectl

// velno-alpaca ended while it serves a slew: Ctrl-C, and on POSIX SIGTERM and
// a hang-up (the terminal closed, the SSH connection dropped), all stop the
// mount and close the session before the process ends, and what it says
// names velno-alpaca.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "alpaca_client.h"
#include "server_process.h"

namespace velno_alpaca::test {
namespace {

struct Ending {
    const char* name;
    std::function<int(ServerProcess&)> end;  // the exit code
};

class AlpacaServerEnded : public ::testing::TestWithParam<Ending> {};

TEST_P(AlpacaServerEnded, StopsAMovingMountAndClosesTheSession) {
    TempFolder folder;
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    AlpacaClient client(server.Port());
    ASSERT_EQ(client.Put("connected", "Connected=true").ErrorNumber(), 0);
    const double dec = client.Get("declination").Value();
    const double ra = client.Get("rightascension").Value();
    ASSERT_EQ(client
                  .Put("slewtocoordinatesasync", "RightAscension=" + std::to_string(ra) +
                                                     "&Declination=" + std::to_string(dec - 40))
                  .ErrorNumber(),
              0);
    EXPECT_EQ(GetParam().end(server), 0) << server.Output();
    const std::string output = server.Output();
    EXPECT_NE(output.find("stopping the mount before closing the session"), std::string::npos)
        << output;
    EXPECT_NE(output.find("session closed"), std::string::npos) << output;
    EXPECT_EQ(output.find("telescopectl"), std::string::npos) << output;
}

const Ending kEndings[] = {
    {"Interrupt", [](ServerProcess& server) { return server.Interrupt(); }},
#ifndef _WIN32
    {"Termination", [](ServerProcess& server) { return server.Signal(SIGTERM); }},
    {"HangUp", [](ServerProcess& server) { return server.Signal(SIGHUP); }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Endings, AlpacaServerEnded, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// (On Windows the first Ctrl-C is answered without a message.)
TEST(AlpacaServerRuns, CtrlCIsAnsweredInItsOwnName) {
    TempFolder folder;
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    EXPECT_EQ(server.Interrupt(), 0);
    EXPECT_NE(server.Output().find("velno-alpaca: interrupted: closing the session"),
              std::string::npos)
        << server.Output();
}
#endif

}  // namespace
}  // namespace velno_alpaca::test

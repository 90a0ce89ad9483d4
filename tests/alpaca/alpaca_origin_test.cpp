// velno-alpaca and web pages. A page can make a name of its own resolve to
// 127.0.0.1 and send requests from any origin: on loopback the server
// answers only requests that name this machine by a loopback literal, and
// nothing that changes anything (the Alpaca API's PUTs, the setup form) is
// taken from another origin. Clients that are not browsers send no Origin
// and are served as before. "This machine only" follows the address the
// server was bound to, not the text of --listen.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "alpaca_client.h"
#include "server_process.h"

namespace velno_alpaca::test {
namespace {

class AlpacaOrigin : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{}, folder_->Path());
    }
    static void TearDownTestSuite() {
        server_.reset();
        folder_.reset();
    }
    void SetUp() override { client_ = std::make_unique<AlpacaClient>(server_->Port()); }
    static std::string Own(const std::string& host) {
        return host + ":" + std::to_string(server_->Port());
    }
    static std::string Profile() {
        std::ifstream file(folder_->Path() + "/velno-alpaca.ini");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static std::unique_ptr<TempFolder> folder_;
    static std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

std::unique_ptr<TempFolder> AlpacaOrigin::folder_;
std::unique_ptr<ServerProcess> AlpacaOrigin::server_;

TEST_F(AlpacaOrigin, HostMustNameThisMachineByALoopbackLiteral) {
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {
        {Own("127.0.0.1"), 200},
        {"127.0.0.1", 200},
        {Own("localhost"), 200},
        {Own("[::1]"), 200},
        {"127.evil.example", 403},
        {Own("127.0.0.1.evil.example"), 403},
        {Own("localhost.evil.example"), 403},
        {"attacker.example", 403},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_->GetPath("/api/v1/telescope/0/name", {{"Host", c.host}}).status, c.status)
            << c.host;
        EXPECT_EQ(
            client_->PutPath("/api/v1/telescope/0/connected", "Connected=false", {{"Host", c.host}})
                .status,
            c.status)
            << c.host;
        EXPECT_EQ(client_->GetPath("/setup/v1/telescope/0/setup", {{"Host", c.host}}).status,
                  c.status)
            << c.host;
    }
}

TEST_F(AlpacaOrigin, ChangesFromAnotherOriginAreRefused) {
    struct Case {
        const char* origin;     // "" for none
        const char* fetchSite;  // "" for none
        int status;
    };
    const std::string own = "http://" + Own("127.0.0.1");
    const Case cases[] = {
        {"", "", 200},
        {own.c_str(), "same-origin", 200},
        {own.c_str(), "", 200},
        {"http://evil.example", "cross-site", 403},
        {"http://evil.example", "", 403},
        {"http://127.0.0.1:8080", "same-site", 403},
        {"null", "", 403},
        {"", "cross-site", 403},
        {own.c_str(), "cross-site", 403},
    };
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (*c.origin != '\0') {
            headers.emplace("Origin", c.origin);
        }
        if (*c.fetchSite != '\0') {
            headers.emplace("Sec-Fetch-Site", c.fetchSite);
        }
        EXPECT_EQ(
            client_->PutPath("/api/v1/telescope/0/connected", "Connected=false", headers).status,
            c.status)
            << c.origin << " " << c.fetchSite;
    }
    // Refused before anything happens.
    const Answer connect =
        client_->PutPath("/api/v1/telescope/0/connect", "", {{"Origin", "http://evil.example"}});
    EXPECT_EQ(connect.status, 403);
    EXPECT_EQ(client_->Get("connecting").Value(), false);
    EXPECT_EQ(client_->Get("connected").Value(), false);
    // Reads are answered: a browser keeps their answers from another
    // origin's page.
    EXPECT_EQ(
        client_->GetPath("/api/v1/telescope/0/name", {{"Origin", "http://evil.example"}}).status,
        200);
}

TEST_F(AlpacaOrigin, TheSetupFormTakesNoPostFromAnotherOrigin) {
    const std::string token = client_->SetupFormToken();
    ASSERT_FALSE(token.empty());
    const std::string form = "token=" + token + "&driver=simulator.drv&port=9";
    const char* const path = "/setup/v1/telescope/0/setup";
    const Answer foreign = client_->PostPath(
        path, form, {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(Profile().find("simulator.drv"), std::string::npos) << Profile();
    const Answer own = client_->PostPath(
        path, form, {{"Origin", "http://" + Own("127.0.0.1")}, {"Sec-Fetch-Site", "same-origin"}});
    EXPECT_EQ(own.status, 200) << own.body;
    EXPECT_NE(own.body.find("Saved."), std::string::npos) << own.body;
    EXPECT_NE(Profile().find("simulator.drv"), std::string::npos) << Profile();
}

// 0177.0.0.1 is 127.0.0.1 written in octal: bound to loopback, so the Host
// check holds, whatever the text looked like.
TEST(AlpacaListening, LoopbackIsReadFromTheBoundAddress) {
    for (const char* listen : {"0177.0.0.1", "127.0.0.1"}) {
        TempFolder folder;
        ServerProcess server({}, folder.Path(), {}, "", listen);
        EXPECT_NE(server.Output().find("listening on this machine only"), std::string::npos)
            << listen << ": " << server.Output();
        AlpacaClient client(server.Port());
        EXPECT_EQ(client.GetPath("/api/v1/telescope/0/name", {{"Host", "evil.example"}}).status,
                  403)
            << listen;
    }
}

// A second server on a port in use must fail, not share it: the system
// would split the requests between the two and their mounts.
TEST(AlpacaListening, ASecondServerOnTheSamePortDoesNotStart) {
    TempFolder folder;
    ServerProcess first({}, folder.Path());
    std::string failure;
    try {
        ServerProcess second({}, folder.Path(), {}, "", "127.0.0.1", first.Port());
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_NE(failure.find("in use"), std::string::npos) << "the second server started";
    AlpacaClient client(first.Port());
    EXPECT_EQ(client.Get("name").status, 200);
}

}  // namespace
}  // namespace velno_alpaca::test

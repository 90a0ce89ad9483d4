// The default host application object on POSIX: the console.
#include "platform/console_host_application.h"
#include "platform/default_host.h"

namespace velno::platform {

namespace {

ConsoleHostApplication& TheDefaultHost() {
    static ConsoleHostApplication defaultHost;
    return defaultHost;
}

}  // namespace

HostApplication& DefaultHostApplication() {
    return TheDefaultHost();
}

std::string DefaultHostProfileProblem() {
    return TheDefaultHost().ProfileProblem();
}

}  // namespace velno::platform

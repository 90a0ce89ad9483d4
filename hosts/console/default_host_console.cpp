// The library's default host application object on POSIX: the console.
#include "hosts/console/console_host_application.h"
#include "platform/default_host.h"

namespace velno::platform {
namespace {

hosts::ConsoleHostApplication& TheDefaultHost() {
    static hosts::ConsoleHostApplication defaultHost;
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

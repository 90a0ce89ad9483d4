// The default host application object on Windows.
#include "platform/default_host.h"
#include "platform/win32/win32_host_application.h"

namespace velno::platform {

namespace {

win32::Win32HostApplication& TheDefaultHost() {
    static win32::Win32HostApplication defaultHost;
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

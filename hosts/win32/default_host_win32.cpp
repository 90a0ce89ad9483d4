// The library's default host application object on Windows.
#include "hosts/win32/win32_host_application.h"
#include "platform/default_host.h"

namespace velno::platform {
namespace {

hosts::win32::Win32HostApplication& TheDefaultHost() {
    static hosts::win32::Win32HostApplication defaultHost;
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

// The library's default host application object on POSIX: the console.
#include "hosts/console/console_host_application.h"
#include "platform/default_host.h"

namespace velno::platform {

HostApplication& DefaultHostApplication() {
    static hosts::ConsoleHostApplication defaultHost;
    return defaultHost;
}

}  // namespace velno::platform

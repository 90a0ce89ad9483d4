// One WSAStartup per module, its WSACleanup when the module ends.
#include "base/win32/winsock_session.h"

#include <winsock2.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include "base/win32/system_message.h"

namespace velno::base::win32 {
namespace {

// Winsock counts its starts: each module that uses it starts it once and
// ends it once, whatever else in the process (cpp-httplib, say) does too.
class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data;
        result_ = WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession() {
        if (result_ == 0) {
            WSACleanup();
        }
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    // WSAStartup returns its error; WSAGetLastError is not set by it.
    int Result() const { return result_; }

  private:
    int result_ = 0;
};

}  // namespace

bool WinsockStarted(std::string* error) {
    static const WinsockSession session;
    if (session.Result() != 0 && error != nullptr) {
        *error = "Winsock does not start: " +
                 SystemMessage(static_cast<unsigned long>(session.Result()));
    }
    return session.Result() == 0;
}

std::string LastSocketError() {
    return SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
}

void IgnorePortUnreachable(SOCKET udpSocket) {
    // SIO_UDP_CONNRESET of the Windows SDK, which MinGW-w64's headers lack.
    constexpr DWORD kUdpConnectionReset = _WSAIOW(IOC_VENDOR, 12);
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(udpSocket, kUdpConnectionReset, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
}

std::vector<unsigned long> Ipv6InterfaceIndexes() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the next.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_INET6, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    std::vector<unsigned long> interfaces;
    if (result != NO_ERROR) {
        return interfaces;
    }
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
        if (a->Ipv6IfIndex != 0 && a->OperStatus == IfOperStatusUp) {
            interfaces.push_back(a->Ipv6IfIndex);
        }
    }
    return interfaces;
}

}  // namespace velno::base::win32

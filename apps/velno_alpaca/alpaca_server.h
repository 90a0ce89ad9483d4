// The HTTP side: routes the Alpaca device and management API and the setup
// pages, with bounded bodies, headers and time-outs. Requests run on a pool
// of threads; the library is reached only through the worker.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "alpaca_protocol.h"
#include "library_worker.h"
#include "management.h"
#include "server_host.h"
#include "server_options.h"
#include "telescope_device.h"

namespace velno_alpaca {

/// Limits that keep a client from holding the server.
struct HttpLimits {
    size_t maxBody = 16 * 1024;
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 5;
    size_t keepAliveRequests = 1000;
    size_t threads = 16;
};

class AlpacaServer {
  public:
    AlpacaServer(TelescopeDevice& device, velno::programs::LibraryWorker& worker, ServerHost& host,
                 ServerDescription description, HttpLimits limits = {});
    ~AlpacaServer();
    AlpacaServer(const AlpacaServer&) = delete;
    AlpacaServer& operator=(const AlpacaServer&) = delete;

    /// Binds `address` and starts serving on a thread of its own. False with
    /// `error` when the address cannot be bound.
    bool Start(const ListenAddress& address, std::string& error);
    /// Whether it listens on a loopback address (as bound, after Start):
    /// only this machine can connect, and requests must name it.
    bool LoopbackOnly() const { return loopbackOnly_; }
    /// Stops accepting, lets the requests under way end, joins the thread.
    void Stop();
    /// Whether the serving thread has ended by itself.
    bool Ended() const;

  private:
    void Route();
    void Serve(const httplib::Request& request, httplib::Response& response, Method method);
    void ServeApi(const httplib::Request& request, httplib::Response& response, Method method);
    void ServeManagement(const httplib::Request& request, httplib::Response& response,
                         Method method);
    void ServeSetup(const httplib::Request& request, httplib::Response& response, bool submit);
    /// Refuses (403) a request that a web page may have sent through a name
    /// of its own, or that changes something from another origin; true
    /// when it was refused.
    bool Refused(const httplib::Request& request, httplib::Response& response, bool changes) const;

    TelescopeDevice& device_;
    velno::programs::LibraryWorker& worker_;
    ServerHost& host_;
    ServerDescription description_;
    HttpLimits limits_;
    TransactionCounter transactions_;
    std::string formToken_;
    bool loopbackOnly_ = true;
    // The socket the last bind went to: the listening one once bound.
    socket_t boundSocket_ = INVALID_SOCKET;
    httplib::Server http_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace velno_alpaca

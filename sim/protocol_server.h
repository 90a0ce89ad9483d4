// What the telescope simulator serves on its line: bytes in, reply bytes out.
#pragma once

#include <string>
#include <string_view>

namespace velno::sim {

class ProtocolServer {
  public:
    virtual ~ProtocolServer() = default;
    /// Takes the bytes a client sent (any split) and gives the bytes the
    /// mount answers, in order. Incomplete commands wait for more bytes.
    virtual std::string Receive(std::string_view bytes) = 0;
    /// A new client begins: a command an earlier one left half sent is
    /// dropped. The mount goes on as it was.
    virtual void NewClient() = 0;
};

}  // namespace velno::sim

// Where telescope-sim serves: the line the serve loop takes commands from
// and sends replies on. The pseudo-terminal is one; a TCP port, where
// clients connect one after another, is another. A new kind of line (a UDP
// port, one command and one reply per datagram) is one more implementation
// of this interface and a function that opens it: the serve loop, the
// protocol servers and the traffic log stay as they are.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "sim/pseudo_terminal.h"

namespace velno::sim {

class ServedLine {
  public:
    virtual ~ServedLine() = default;

    /// What clients open or connect to, e.g. "/dev/pts/5" or
    /// "tcp://127.0.0.1:4030": the first line telescope-sim prints.
    virtual std::string Address() const = 0;
    /// The descriptor the loop polls: readable when Receive has something to
    /// do (bytes, a client coming or going), writable when Send can go on.
    virtual int Descriptor() const = 0;
    /// Called once Descriptor() is readable or reports an error. The number
    /// of command bytes put in `buffer`; 0 when there were none to serve (a
    /// client came or went, nothing was there); -1 with errno when the line
    /// itself failed and serving must stop.
    virtual ssize_t Receive(char* buffer, size_t size) = 0;
    /// Sends reply bytes to the client that sent the last command, as
    /// write() does: how many went, -1 with errno EAGAIN when there is no
    /// room now, -1 with another errno when the line itself failed. A client
    /// that has gone costs nothing: its reply is dropped.
    virtual ssize_t Send(const char* data, size_t size) = 0;
    /// True once after a new client has begun: what an earlier one left
    /// half sent must not be taken as the start of its commands.
    virtual bool TakeNewClient() = 0;
    /// What the line is, for messages: "pseudo-terminal", "TCP port".
    virtual const char* Kind() const = 0;
};

/// The pseudo-terminal as a served line.
std::unique_ptr<ServedLine> TerminalLine(PseudoTerminal terminal);

/// A TCP port on the loopback address that serves one client at a time:
/// the next is accepted once the one before has gone. `port` 0 takes any
/// free port (Address() tells which). nullptr with `error` set when the port
/// cannot be had.
std::unique_ptr<ServedLine> TcpLine(int port, std::string& error);

}  // namespace velno::sim

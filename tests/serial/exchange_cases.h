// The command exchanges every link must carry alike (a serial port, a TCP
// connection, UDP datagrams): the command, what the far side answers, and
// what the driver's buffer and the ring hold afterwards.
#pragma once

#include <ostream>
#include <string>

namespace velno::test {

struct ExchangeCase {
    const char* name;
    std::string command;
    std::string answer;
    int replyLength;
    bool binary;
    std::string reply;  // what the buffer holds afterwards (sentinel '#' beyond)
    int leftInRing;
};

// Test listings name a case by its name.
inline void PrintTo(const ExchangeCase& c, std::ostream* out) {
    *out << c.name;
}

inline const ExchangeCase kExchangeCases[] = {
    {"TextExact", ":GR#", "12:34:56#", 9, false, std::string("12:34:56#\0", 10), 0},
    {"TextLongerReplyLeavesTheRest", ":GD#", "+45*00:00#EXTRA", 10, false,
     std::string("+45*00:00#\0", 11), 5},
    {"TextZeroLength", ":Q#", "", 0, false, std::string("\0", 1), 0},
    {"BinaryExactNoTerminator", std::string("E\0\x01", 3), std::string("\x12\x00\x34\x00#", 5), 5,
     true, std::string("\x12\x00\x34\x00#", 5), 0},
    {"BinaryLongerReplyLeavesTheRest", "V", "\x04\x0a#", 1, true, "\x04", 2},
};

}  // namespace velno::test

// Comparing the 8-bit texts of file names and driver descriptions without
// regard to case.
//
// Drivers supply UTF-8 in practice, and no locale of the host should change
// how the list sorts, so only the ASCII letters A-Z are folded (to a-z), byte
// by byte. Every other byte, including each byte of a multi-byte UTF-8
// sequence, compares by its unsigned value: "Äpfel" sorts after "zeta", and
// "ÄPFEL" and "äpfel" are different texts.
#pragma once

#include <string>

namespace velno {

/// <0, 0 or >0 as `a` sorts before, with or after `b`.
int CompareWithoutCase(const std::string& a, const std::string& b);

inline bool EqualWithoutCase(const std::string& a, const std::string& b) {
    return CompareWithoutCase(a, b) == 0;
}

}  // namespace velno

// The test host's entry point, output and tally: no C runtime is linked,
// only KERNEL32 and USER32 (no_crt.cpp has the compiler's own needs).
#include "msvc_runtime.h"

// The loader starts the process here, and with no C runtime nothing runs dynamic initialisers
// first, so globals must be constant-initialised, as the host's tally and answerer are.
// ExitProcess also ends the answering thread, whose loop never returns.
extern "C" void __cdecl mainCRTStartup() {
    ExitProcess(static_cast<unsigned>(HostMain()));
}

namespace msvc {
namespace {

constexpr Word kStandardOutput = static_cast<Word>(-11);

void Write(const char* data, int size) {
    Word written = 0;
    WriteFile(GetStdHandle(kStandardOutput), data, static_cast<Word>(size), &written, nullptr);
}

}  // namespace

int Length(const char* text) {
    int n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

void Print(const char* text) {
    Write(text, Length(text));
}

// 32-bit arithmetic only: 64-bit division would call the C runtime on i686.
void PrintInt(int value) {
    // Filled from the end backwards; ten digits and a sign take at most 11 of the 16 places.
    char digits[16];
    int n = sizeof digits;
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest int defined: -2147483648 gives 2147483648.
    unsigned rest = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // The body runs once even for 0, which so prints as "0".
    do {
        digits[--n] = static_cast<char>('0' + rest % 10u);
        rest /= 10u;
    } while (rest != 0);
    if (negative) {
        digits[--n] = '-';
    }
    Write(digits + n, static_cast<int>(sizeof digits) - n);
}

void PrintWide(const wchar_t* text) {
    // UTF-8, for the characters of the Basic Multilingual Plane.
    for (; *text != L'\0'; ++text) {
        // U+00B0 comes out as C2 B0 and U+20AC as E2 82 AC.
        const unsigned c = static_cast<unsigned>(*text);
        char bytes[3];
        int n = 0;
        if (c < 0x80) {
            bytes[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        Write(bytes, n);
    }
}

bool Equal(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    // The loop stops at the first difference or at the end of `a`, so a mere prefix is unequal: "M
    // 3" against "M 31" compares the terminator with '1'.
    return *a == *b;
}

bool EqualWide(const wchar_t* a, const char* b) {
    for (; *a != L'\0' && *a == static_cast<wchar_t>(*b); ++a, ++b) {
    }
    return *a == static_cast<wchar_t>(*b);
}

int EnvironmentNumber(const wchar_t* name) {
    wchar_t value[32];
    const Word size = GetEnvironmentVariableW(name, value, 32);
    // The call returns 0 for an unset or empty variable, and the size it needs, terminator
    // included, when 32 characters are too few.
    if (size == 0 || size >= 32) {
        return -1;
    }
    int number = 0;
    for (Word i = 0; i < size; ++i) {
        if (value[i] < L'0' || value[i] > L'9') {
            // A sign or a space is refused too, so -1 cannot be mistaken for a parsed value.
            return -1;
        }
        number = number * 10 + (value[i] - L'0');
    }
    return number;
}

void Checks::Expect(bool ok, const char* what, int line) {
    if (ok) {
        ++passed_;
        return;
    }
    ++failed_;
    Print("FAILED (line ");
    PrintInt(line);
    Print("): ");
    Print(what);
    Print("\n");
}

int Checks::Finish() {
    PrintInt(passed_);
    Print(" passed, ");
    PrintInt(failed_);
    Print(" failed\n");
    return failed_;
}

}  // namespace msvc

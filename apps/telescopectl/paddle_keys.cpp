#include "paddle_keys.h"

#include <cctype>

namespace telescopectl {
namespace {

constexpr char kEscape = '\x1b';

std::optional<PaddleKey> ArrowKey(char final) {
    switch (final) {
        case 'A':
            return PaddleKey::Up;
        case 'B':
            return PaddleKey::Down;
        case 'C':
            return PaddleKey::Right;
        case 'D':
            return PaddleKey::Left;
        default:
            return std::nullopt;
    }
}

std::optional<PaddleKey> PlainKey(char c) {
    switch (c) {
        case ' ':
            return PaddleKey::Stop;
        case '1':
            return PaddleKey::Rate1;
        case '2':
            return PaddleKey::Rate2;
        case '3':
            return PaddleKey::Rate3;
        case '4':
            return PaddleKey::Rate4;
        case 'q':
        case 'Q':
            return PaddleKey::Quit;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::vector<PaddleKey> DecodeKeys(const std::string& bytes, std::string& pending) {
    const std::string text = pending + bytes;
    pending.clear();
    std::vector<PaddleKey> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kEscape) {
            if (auto key = PlainKey(text[i])) {
                keys.push_back(*key);
            }
            ++i;
            continue;
        }
        // ESC '[' or 'O', then parameters (digits, ';'), then the final byte.
        if (i + 1 >= text.size()) {
            pending = text.substr(i);
            break;
        }
        if (text[i + 1] != '[' && text[i + 1] != 'O') {
            ++i;  // a lone Escape
            continue;
        }
        std::size_t end = i + 2;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) {
            ++end;
        }
        if (end >= text.size()) {
            pending = text.substr(i);
            break;
        }
        if (auto key = ArrowKey(text[end])) {
            keys.push_back(*key);
        }
        i = end + 1;
    }
    return keys;
}

}  // namespace telescopectl

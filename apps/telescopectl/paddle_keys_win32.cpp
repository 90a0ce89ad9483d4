// The key reader on a Windows console: key-down events of the console's
// input, waited on with WaitForSingleObject.
#include <windows.h>

#include <cmath>

#include "paddle_keys.h"

namespace telescopectl {
namespace {

std::optional<PaddleKey> KeyOf(const KEY_EVENT_RECORD& key) {
    switch (key.wVirtualKeyCode) {
        case VK_UP:
            return PaddleKey::Up;
        case VK_DOWN:
            return PaddleKey::Down;
        case VK_LEFT:
            return PaddleKey::Left;
        case VK_RIGHT:
            return PaddleKey::Right;
        default:
            break;
    }
    std::string pending;
    const auto keys = DecodeKeys(std::string(1, static_cast<char>(key.uChar.AsciiChar)), pending);
    return keys.empty() ? std::nullopt : std::optional<PaddleKey>(keys.front());
}

class ConsoleKeyReader : public KeyReader {
  public:
    ConsoleKeyReader(HANDLE input, DWORD savedMode) : input_(input), savedMode_(savedMode) {}
    ~ConsoleKeyReader() override { SetConsoleMode(input_, savedMode_); }

    std::vector<PaddleKey> Read(double seconds) override {
        const DWORD waitMs = static_cast<DWORD>(std::lround(seconds * 1000.0));
        if (WaitForSingleObject(input_, waitMs) != WAIT_OBJECT_0) {
            return {};
        }
        INPUT_RECORD records[16];
        DWORD count = 0;
        if (!ReadConsoleInputW(input_, records, 16, &count)) {
            return {};
        }
        std::vector<PaddleKey> keys;
        for (DWORD i = 0; i < count; ++i) {
            if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) {
                if (auto key = KeyOf(records[i].Event.KeyEvent)) {
                    keys.push_back(*key);
                }
            }
        }
        return keys;
    }

  private:
    HANDLE input_;
    DWORD savedMode_;
};

}  // namespace

std::unique_ptr<KeyReader> KeyReader::Open(std::string& why) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved)) {
        why = "the paddle reads keys from a console, and standard input is not one";
        return nullptr;
    }
    if (!SetConsoleMode(input, ENABLE_PROCESSED_INPUT)) {
        why = "the console could not be set to read single keys";
        return nullptr;
    }
    return std::make_unique<ConsoleKeyReader>(input, saved);
}

}  // namespace telescopectl

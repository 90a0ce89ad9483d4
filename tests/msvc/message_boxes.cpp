// Message boxes are dialogs of the class "#32770" whose text is the static
// control 0xFFFF; posting IDOK ends one as the user's click would.
#include "message_boxes.h"

#include "msvc_runtime.h"

namespace msvc {
namespace {

constexpr unsigned kCommand = 0x0111;  // WM_COMMAND
constexpr WParam kOk = 1;              // IDOK
constexpr int kTextControl = 0xFFFF;

Word __stdcall AnswerThread(void* answerer) {
    static_cast<MessageBoxAnswerer*>(answerer)->AnswerForever();
    return 0;
}

// The first dialog window of this process, or null.
Handle OwnDialog() {
    const Word self = GetCurrentProcessId();
    for (Handle window = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, L"#32770", nullptr)) {
        Word owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == self) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

void MessageBoxAnswerer::Start() {
    CreateThread(nullptr, 0, AnswerThread, this, 0, nullptr);
}

void MessageBoxAnswerer::AnswerForever() {
    for (;;) {
        Handle dialog = OwnDialog();
        // A box is filled in before it is shown.
        if (dialog == nullptr || !IsWindowVisible(dialog)) {
            Sleep(20);
            continue;
        }
        GetDlgItemTextW(dialog, kTextControl, text_, 512);
        count_ = count_ + 1;
        PostMessageW(dialog, kCommand, kOk, 0);
        while (IsWindow(dialog)) {
            Sleep(10);
        }
    }
}

}  // namespace msvc

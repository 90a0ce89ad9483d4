// The library shows its messages in message boxes and waits for the user:
// a thread of the test host's answers each with OK and keeps its text.
#pragma once

namespace msvc {

class MessageBoxAnswerer {
  public:
    /// Starts the answering thread; it runs until the process ends.
    void Start();
    /// Message boxes answered so far.
    int Count() const { return count_; }
    /// The text of the last one answered (empty before the first).
    const wchar_t* LastText() const { return text_; }

    void AnswerForever();

  private:
    volatile int count_ = 0;
    wchar_t text_[512] = {};
};

}  // namespace msvc

// Loading driver modules: one RAII object per load of a shared library.
//
// The OS counts the loads of a file, so a short-lived load (the selection
// dialog listing drivers) of a file that a session already holds only adds
// and removes a reference; the session's copy stays loaded. A module once
// loaded stays mapped until the process ends, even after its last release:
// a thread a careless driver left running must not find its code gone.
#pragma once

#include <memory>
#include <string>

namespace velno::platform {

class DynamicLibrary {
  public:
    /// Loads the library at `path` with every symbol resolved now, so that a
    /// module with an unresolved symbol is refused here instead of failing at
    /// its first call. nullptr when the file does not load; `reason`, when
    /// given, then receives the operating system's explanation (a missing
    /// dependency, a file that is no library or one of another architecture,
    /// an unresolved symbol), one line of text.
    static std::unique_ptr<DynamicLibrary> Open(const std::string& path,
                                                std::string* reason = nullptr);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// The symbol of exactly this name (case distinguished) that this file
    /// itself exports, or nullptr; the libraries it depends on are not searched.
    void* Symbol(const char* name) const;

    template <class Function>
    Function Find(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

    /// The OS handle of this load; drivers receive it in DriverConfig.
    void* Handle() const { return handle_; }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace velno::platform

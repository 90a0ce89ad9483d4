// The library's texts are UTF-8; Windows' wide functions take UTF-16.
#pragma once

#include <string>

namespace velno::base::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, int length);

}  // namespace velno::base::win32

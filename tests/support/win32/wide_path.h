#pragma once

// UTF-8 test paths as the wide paths the Win32 API takes.

#include <string>
#include <string_view>

namespace test_support {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The path in its "\\?\" form when it is a full path (so that long paths and
// names such as CON.NG work), with every '/' made '\'.
std::wstring long_path(std::string_view path);

}  // namespace test_support

// UTF-8 to UTF-16 conversion for text that crosses the window system.
#pragma once

#include <string>
#include <string_view>

// Malformed sequences become U+FFFD; characters above U+FFFF become pairs.
std::u16string utf8ToUtf16(std::string_view utf8);

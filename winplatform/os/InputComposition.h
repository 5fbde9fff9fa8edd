// The input method's composition as the last kMsgImeComposition left it.
#pragma once

#include <cstdint>
#include <string>

// The text being composed (UTF-16); false when the message carried none.
[[nodiscard]] bool currentCompositionString(std::u16string* out);
// The text the composition produced (UTF-16); false when there is none.
[[nodiscard]] bool currentResultString(std::u16string* out);
// The cursor within the composition string, in UTF-16 units.
int32_t currentCompositionCursor();

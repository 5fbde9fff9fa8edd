// The program's string resources: texts registered by number at start-up
// and loaded by number, as the system's string tables are.
#pragma once

#include <cstdint>
#include <string>

// Registers (or replaces) the UTF-8 text of a resource number.
void registerStringResource(int32_t id, const char* utf8);

// Removes every registered text (tests start from an empty table).
void clearStringResources();

// The text of a resource number, cut to at most maxChars - 1 characters as
// a buffer of maxChars characters with its terminator holds (a character is
// never split). Returns the number of characters given; 0 when the number
// has no text or maxChars is below 2 (an empty text also gives 0).
[[nodiscard]] int32_t loadStringResource(int32_t id, int32_t maxChars, std::string* text);

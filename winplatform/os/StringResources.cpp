// The string-resource table: one process-wide map from numbers to texts,
// filled by the program before its first window.
#include "winplatform/os/StringResources.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_stringMutex;

std::map<int32_t, std::string>& stringTable() {
  static std::map<int32_t, std::string> table;
  return table;
}

// True for the bytes that continue a UTF-8 sequence.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void registerStringResource(int32_t id, const char* utf8) {
  std::lock_guard<std::mutex> guard(g_stringMutex);
  stringTable()[id] = utf8 != nullptr ? utf8 : "";
}

void clearStringResources() {
  std::lock_guard<std::mutex> guard(g_stringMutex);
  stringTable().clear();
}

int32_t loadStringResource(int32_t id, int32_t maxChars, std::string* text) {
  text->clear();
  if (maxChars < 2) return 0;
  std::lock_guard<std::mutex> guard(g_stringMutex);
  const auto found = stringTable().find(id);
  if (found == stringTable().end()) return 0;
  const std::string& stored = found->second;
  int32_t characters = 0;
  size_t end = 0;
  while (end < stored.size() && characters < maxChars - 1) {
    ++end;
    while (end < stored.size() && isContinuationByte(stored[end])) ++end;
    ++characters;
  }
  text->assign(stored, 0, end);
  return characters;
}

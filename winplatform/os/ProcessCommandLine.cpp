// The process's command line: set once by the program's entry from its
// argument vector, read by whoever needs the text the system would give.
#include "winplatform/os/ProcessCommandLine.h"

#include <mutex>

namespace {

std::mutex g_commandLineMutex;

std::string& storedCommandLine() {
  static std::string line;
  return line;
}

}  // namespace

std::string processCommandLine() {
  std::lock_guard<std::mutex> guard(g_commandLineMutex);
  return storedCommandLine();
}

void setProcessCommandLine(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(g_commandLineMutex);
  storedCommandLine() = utf8;
}

std::string joinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const char* part = argv[i] != nullptr ? argv[i] : "";
    if (i > 0) line.push_back(' ');
    line.push_back('"');
    line.append(part);
    line.push_back('"');
  }
  return line;
}

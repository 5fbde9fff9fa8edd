// CommandOutput: what a shell command prints, for tests that compare with a peer program.
#pragma once

#include <cstdio>
#include <string>

// The output of a shell command, or empty when it fails.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
  if (pclose(pipe) != 0) out.clear();
  return out;
}

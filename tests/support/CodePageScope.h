// A test helper that runs a block under a chosen system code page.
#pragma once

#include <cstdint>

#include "winplatform/os/CodePage.h"

// Sets the process's system code page for the lifetime of the scope and
// restores the one it found.
class CodePageScope {
 public:
  explicit CodePageScope(uint32_t codePage) : m_saved(systemCodePage()) { setSystemCodePage(codePage); }
  ~CodePageScope() { setSystemCodePage(m_saved); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  uint32_t m_saved;
};

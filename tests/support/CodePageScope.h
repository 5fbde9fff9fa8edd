// Test helpers that run a block under a chosen system code page or
// keyboard layout code page.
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

// Sets the keyboard layout's code page for the lifetime of the scope and
// restores the one it found.
class KeyboardCodePageScope {
 public:
  explicit KeyboardCodePageScope(uint32_t codePage) : m_saved(keyboardCodePage()) { setKeyboardCodePage(codePage); }
  ~KeyboardCodePageScope() { setKeyboardCodePage(m_saved); }
  KeyboardCodePageScope(const KeyboardCodePageScope&) = delete;
  KeyboardCodePageScope& operator=(const KeyboardCodePageScope&) = delete;

 private:
  uint32_t m_saved;
};

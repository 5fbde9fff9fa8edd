// A fresh, empty settings folder for the registry store while a test runs:
// XDG_CONFIG_HOME points at a new temporary directory, and the old value
// and the directory's removal come back when the scope ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

class RegistryScope {
 public:
  RegistryScope() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_saved = old;
    char name[] = "/tmp/registryscopeXXXXXX";
    if (mkdtemp(name) != nullptr) m_folder = name;
    setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
  }
  ~RegistryScope() {
    if (m_saved) {
      setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;

  // The temporary settings folder (XDG_CONFIG_HOME while the scope lives).
  const std::string& folder() const { return m_folder; }

 private:
  std::optional<std::string> m_saved;
  std::string m_folder;
};

// HostContext: what every player of the process shares (the job registry,
// the mixer, the lock), counted by the players that hold it, with the
// administrator's settings and trusted locations.
#pragma once

#include <cstdint>
#include <mutex>

#include "movie/host/HostSettings.h"
#include "movie/host/TrustedLocations.h"
#include "render/RendererRecords.h"
#include "runtime/text/ByteString.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/memory/Memory.h"

class AudioMixer;
class TextKeyHashTable;
class JobRegistry;
class MovieOwner;

// The application makes one context for the process (or uses process()).
// Every player takes a reference when it is built (initRuntime) and drops
// it when it is torn down (shutdownRuntime): the first reference builds the
// shared records and reads the settings, the last one frees them.
class HostContext : public EngineObject {
 public:
  // The level of a trusted location.
  static constexpr int32_t kTrustedLevel = 3;

  HostContext() = default;
  // The shared records go with the last reference, not with the object.
  ~HostContext();
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  // A context of the process for programs that do not make their own.
  static HostContext& process();
  // The context whose runtime is set up, as the platform layer records it;
  // null when there is none.
  static HostContext* current();

  // Takes a reference; the first one builds the shared records, gives the
  // settings their defaults and reads the settings file of the system
  // directory. False, with no reference taken, when memory fails.
  [[nodiscard]] bool initRuntime();
  // Drops a reference; the last one marks and purges every job, closes the
  // mixer under the lock and frees the shared records, the settings and the
  // trusted lists.
  void shutdownRuntime();
  int32_t referenceCount() const { return m_referenceCount; }

  // Null while no player holds the context.
  JobRegistry* jobRegistry() const { return m_jobRegistry; }
  AudioMixer* mixer() const { return m_mixer; }
  // The random generator every player of the process draws from.
  RandomGenerator& randomSource() { return m_randomSource; }
  // The host's lock: the mixer, the glyph renderer and the trusted lists
  // run under it. Re-entrant for its owner.
  std::recursive_mutex& lock() { return m_lock; }

  const HostSettings& settings() const { return m_settings; }
  // The directory of the settings file and of the trusted-location files.
  const ByteString& settingsDirectory() const { return m_settingsDirectory; }

  // Reads the settings file of the directory and applies its settings.
  // False for an empty directory or when the file cannot be read.
  [[nodiscard]] bool loadSettingsFile(const char* directory);
  // The text of a bracketed section of the settings, as a new allocMemory
  // text (see HostSettings::findBracketedEntry); null when there is none.
  [[nodiscard]] char* findBracketedEntry(const char* name) const { return m_settings.findBracketedEntry(name); }
  // The three bytes of player mode flags, made zeroed on first use.
  uint8_t* playerModeFlags();
  // The renderer's records of this context (its palette cache and
  // row-function table); the process's context shares the renderer's
  // process records, which buffers made without a host use.
  RendererRecords& renderer();

  // kTrustedLevel when the path lies in a trusted location of the host, or
  // of the user when the settings enable the user's list; else 0. The lists
  // are read on the first question.
  int32_t trustedLocationLevel(const char* path, MovieOwner* player);
  // The flag of the global configuration file (read with the lists).
  uint8_t globalConfigFlag(MovieOwner* player);

  // For tests: the lists as read.
  const TrustedLocationList& hostTrustedLocations() const { return m_hostTrusted; }
  const TrustedLocationList& userTrustedLocations() const { return m_userTrusted; }

  // ---- Input ----
  // Set from a mouse button-down to the next button-up, whichever player
  // of the process saw them.
  bool mouseButtonDown() const { return m_mouseButtonDown; }
  void setMouseButtonDown(bool down) { m_mouseButtonDown = down; }

  // The answers of the device-font layer to "is this face installed?",
  // kept by face name without regard to case. findInstalledFont tells
  // whether the face was answered, with the answer in *installed (false
  // when it was not). rememberInstalledFont replaces an earlier answer;
  // false when memory fails. The answers go when the platform's part is
  // released.
  [[nodiscard]] bool findInstalledFont(const char* face, bool* installed) const;
  [[nodiscard]] bool rememberInstalledFont(const char* face, bool installed);

 private:
  [[nodiscard]] bool buildSharedRecords();
  void freeSharedRecords();
  // The platform's part: the settings file of the system directory.
  void initPlatform();
  void releasePlatform();
  // Reads the global configuration file and both trusted lists, once.
  void loadTrustedLocations();

  JobRegistry* m_jobRegistry = nullptr;
  AudioMixer* m_mixer = nullptr;
  uint8_t m_playerModeFlags[3] = {};
  bool m_playerModeFlagsMade = false;
  int32_t m_referenceCount = 0;  //!< players holding the context
  std::recursive_mutex m_lock;
  HostSettings m_settings;
  ByteString m_settingsDirectory;
  TrustedLocationList m_hostTrusted;
  TrustedLocationList m_userTrusted;
  bool m_trustedListsLoaded = false;
  uint8_t m_globalConfigFlag = 0;
  RendererRecords m_renderer;  //!< left unused by the process's context (see renderer())
  RandomGenerator m_randomSource;
  bool m_mouseButtonDown = false;
  TextKeyHashTable* m_installedFontCache = nullptr;  //!< made at the first answer
};

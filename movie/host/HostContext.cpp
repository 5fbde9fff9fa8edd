// The host runtime context: its shared records, counted by the players,
// its settings file and its trusted locations.
#include "movie/host/HostContext.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <utility>

#include "movie/host/HostContextTexts.h"
#include "movie/host/JobRegistry.h"
#include "runtime/text/CText.h"
#include "runtime/text/TextKeyHashTable.h"
#include "sound/AudioMixer.h"
#include "winplatform/os/DirectoryListing.h"
#include "winplatform/os/FileLayer.h"

namespace {

std::atomic<HostContext*> g_currentContext{nullptr};

// Whether a file read short of its size still counts as read.
enum class ShortRead : uint8_t {
  kAccepted,
  kFailure,
};

// The bytes of a file of native path, zero-terminated, in *data (an
// allocMemory block) and their number in *length.
bool readWholeFile(const char* path, ShortRead shortRead, char** data, int32_t* length) {
  uint32_t size = 0;
  if (!fileSizeByPath(path, &size, kNoPlayerPath) || size >= INT32_MAX) return false;
  FileHandle handle;
  if (!fileOpen(&handle, path, static_cast<int32_t>(FileOpenMode::kRead), kNoPlayerPath)) return false;
  char* buffer = static_cast<char*>(allocMemory(size_t{size} + 1));
  uint32_t got = buffer != nullptr ? fileRead(handle, buffer, size) : 0;
  (void)fileClose(handle);
  if (buffer == nullptr || (shortRead == ShortRead::kFailure && got != size)) {
    freeMemory(buffer);
    return false;
  }
  buffer[got] = '\0';
  *data = buffer;
  *length = static_cast<int32_t>(got);
  return true;
}

// folder, a separator unless it ends with one, and name.
bool joinPath(ByteString& out, const char* folder, const char* name) {
  size_t length = std::strlen(folder);
  const char* separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
  return out.format("%s%s%s", {folder, separator, name});
}

// Adds the entries of every file of the folder (not of its directories) to the list.
void loadTrustedFolder(const char* folder, TrustedLocationList& list) {
  ByteString pattern;
  if (!joinPath(pattern, folder, "*")) return;
  DirectoryListing listing;
  DirectoryEntry entry;
  for (bool more = directoryFindFirst(&listing, pattern.text(), &entry, kNoPlayerPath); more;
       more = directoryFindNext(&listing, &entry, kNoPlayerPath)) {
    if (entry.kind != DirectoryEntryKind::kFile) continue;
    ByteString path;
    char* data = nullptr;
    int32_t length = 0;
    if (!joinPath(path, folder, entry.name) || !readWholeFile(path.text(), ShortRead::kFailure, &data, &length)) {
      continue;
    }
    (void)parseTrustedLocationFile(reinterpret_cast<const uint8_t*>(data), length, list);
    freeMemory(data);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The context and its references

HostContext::~HostContext() {
  if (m_referenceCount > 0) {
    m_referenceCount = 0;
    freeSharedRecords();
  }
}

HostContext& HostContext::process() {
  static HostContext context;
  return context;
}

// Buffers made without a host take the renderer's process records, so the
// process's context hands out the same ones.
RendererRecords& HostContext::renderer() { return this == &process() ? RendererRecords::process() : m_renderer; }

HostContext* HostContext::current() { return g_currentContext.load(std::memory_order_acquire); }

bool HostContext::initRuntime() {
  if (m_referenceCount == 0 && !buildSharedRecords()) return false;
  ++m_referenceCount;
  return true;
}

void HostContext::shutdownRuntime() {
  assert(m_referenceCount > 0 && "shutdownRuntime without initRuntime");
  if (m_referenceCount <= 0) return;
  if (--m_referenceCount > 0) return;
  freeSharedRecords();
}

bool HostContext::buildSharedRecords() {
  m_jobRegistry = new JobRegistry;
  m_mixer = new AudioMixer;
  if (m_jobRegistry == nullptr || m_mixer == nullptr || !m_settings.setDefaults()) {
    delete m_jobRegistry;
    delete m_mixer;
    m_jobRegistry = nullptr;
    m_mixer = nullptr;
    m_settings.clear();
    return false;
  }
  m_mixer->init(this);
  std::memset(m_playerModeFlags, 0, sizeof m_playerModeFlags);
  m_playerModeFlags[1] = 1;
  m_playerModeFlagsMade = true;
  m_hostTrusted.clear();
  m_userTrusted.clear();
  m_trustedListsLoaded = false;
  m_globalConfigFlag = 0;
  initPlatform();
  return true;
}

void HostContext::freeSharedRecords() {
  m_jobRegistry->markAll();
  {
    // The mixer's own lock: a mixing thread may be inside it. The lock
    // goes with the mixer, so the mixer is freed once it is let go.
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    m_mixer->closeDevice();
  }
  delete m_mixer;
  m_mixer = nullptr;
  releasePlatform();
  m_jobRegistry->purge();
  delete m_jobRegistry;
  m_jobRegistry = nullptr;
  m_settings.clear();
  m_playerModeFlagsMade = false;
  m_settingsDirectory.clear();
  // Both lists go, so that a context built again starts without entries.
  m_hostTrusted.clear();
  m_userTrusted.clear();
  m_trustedListsLoaded = false;
}

uint8_t* HostContext::playerModeFlags() {
  if (!m_playerModeFlagsMade) {
    std::memset(m_playerModeFlags, 0, sizeof m_playerModeFlags);
    m_playerModeFlagsMade = true;
  }
  return m_playerModeFlags;
}

// ---------------------------------------------------------------------------
// The platform's part and the settings file

void HostContext::initPlatform() {
  g_currentContext.store(this, std::memory_order_release);
  char system[kMaxSystemDirectoryBytes];
  if (!systemDirectoryPath(system, sizeof system)) return;
  ByteString folder;
  if (!joinPath(folder, system, kSettingsSubFolder)) return;
  if (!loadSettingsFile(folder.text())) (void)loadSettingsFile(system);
  m_settingsDirectory = std::move(folder);
}

namespace {
// Few faces are asked about; the table grows when more are.
constexpr int32_t kInstalledFontBuckets = 15;
}  // namespace

void HostContext::releasePlatform() {
  HostContext* self = this;
  g_currentContext.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  delete m_installedFontCache;
  m_installedFontCache = nullptr;
}

bool HostContext::findInstalledFont(const char* face, bool* installed) const {
  *installed = false;
  HashTable::Word answer = 0;
  if (m_installedFontCache == nullptr || face == nullptr || !m_installedFontCache->find(face, &answer)) return false;
  *installed = answer != 0;
  return true;
}

bool HostContext::rememberInstalledFont(const char* face, bool installed) {
  if (face == nullptr) return false;
  if (m_installedFontCache == nullptr) {
    m_installedFontCache = new TextKeyHashTable(kInstalledFontBuckets, TextKeyHashTable::kOwnsKeys);
    if (m_installedFontCache == nullptr) return false;
  }
  char* key = duplicateText(face);
  if (key == nullptr) return false;
  if (!m_installedFontCache->insert(key, installed ? 1 : 0)) {
    freeMemory(key);
    return false;
  }
  return true;
}

bool HostContext::loadSettingsFile(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') return false;
  ByteString path;
  if (!joinPath(path, directory, kSettingsFileName)) return false;
  char* data = nullptr;
  int32_t length = 0;
  if (!readWholeFile(path.text(), ShortRead::kAccepted, &data, &length)) return false;
  m_settings.parse(data, length);
  freeMemory(data);
  return true;
}

// ---------------------------------------------------------------------------
// Trusted locations

void HostContext::loadTrustedLocations() {
  m_trustedListsLoaded = true;
  m_globalConfigFlag = 0;
  if (m_settingsDirectory.length() > 0) {
    ByteString path;
    char* data = nullptr;
    int32_t length = 0;
    if (joinPath(path, m_settingsDirectory.text(), kGlobalConfigFileName) &&
        readWholeFile(path.text(), ShortRead::kFailure, &data, &length)) {
      m_globalConfigFlag = parseGlobalConfigFlag(data, length);
      freeMemory(data);
    }
    ByteString folder;
    if (joinPath(folder, m_settingsDirectory.text(), kHostTrustedFolder)) loadTrustedFolder(folder.text(), m_hostTrusted);
  }
  char user[kMaxUserFolderBytes];
  if (!userFolderPath(user, sizeof user, kNoPlayerPath) || user[0] == '\0') return;
  ByteString folder;
  if (!folder.assign(user)) return;
  if (user[std::strlen(user) - 1] != '/' && !folder.appendChar('/')) return;
  for (const char* name : kUserTrustedFolders) {
    if (!folder.append(name) || !folder.appendChar('/')) return;
  }
  loadTrustedFolder(folder.text(), m_userTrusted);
}

int32_t HostContext::trustedLocationLevel(const char* path, MovieOwner* player) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_trustedListsLoaded) loadTrustedLocations();
  ByteString normalised;
  if (!normaliseLocationPath(path, normalised)) return 0;
  if (m_hostTrusted.matches(normalised.text())) return kTrustedLevel;
  if (m_settings.userTrustedListEnabled != 0 && m_userTrusted.matches(normalised.text())) return kTrustedLevel;
  return 0;
}

uint8_t HostContext::globalConfigFlag(MovieOwner* player) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_trustedListsLoaded) loadTrustedLocations();
  return m_globalConfigFlag;
}

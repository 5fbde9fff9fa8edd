// The registry store: each root is a text file that every operation reads
// afresh and every change rewrites whole (temporary file, then rename) under
// a lock file, so that processes sharing the folder see each other's values
// and a crash never leaves half a file.
#include "winplatform/os/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "winplatform/os/FileLayer.h"
#include "winplatform/os/PlatformTexts.h"

// Keeps text and number values under backslash-separated key paths, with one text file for each
// root. A key handle holds just a root and a path, no values, so each query loads and parses the
// file again. Changes go through changeStore, which loads the contents, lets a function edit them
// and saves the result, holding both the process's mutex and the lock file throughout. Reads take
// the mutex alone: since a save replaces the file by a rename, they see either the old contents or
// the new.
struct RegistryKey {
  RegistryRoot root;
  std::string path;  // normalised: no empty parts
};

namespace {

// A store file larger than this is read only up to here: the store holds a
// few hundred short values, so anything bigger is damage.
constexpr size_t kMaxStoreFileBytes = size_t{16} << 20;

enum class ValueKind { kText, kNumber };

// Only the field that kind selects carries the value; the other keeps its default, which lets
// sameValue compare all fields.
struct StoredValue {
  std::string name;
  ValueKind kind = ValueKind::kText;
  std::string text;
  uint32_t number = 0;
};

// parseStore merges repeats, so loaded contents hold no two keys with the same path and no two
// values of one key with the same name, ASCII case aside. A parent need not have an entry: "A\B"
// may be stored without "A".
struct StoredKey {
  std::string path;
  std::vector<StoredValue> values;
};

using StoreContents = std::vector<StoredKey>;

// Threads of one process take turns; the lock file orders processes.
std::mutex g_storeMutex;

// Bytes outside A to Z pass unchanged, so UTF-8 letters beyond ASCII match only when their bytes
// are equal.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

// True when key lies at or below path.
bool isAtOrBelow(const std::string& key, const std::string& path) {
  // The empty path is the root itself, and every key lies below it.
  if (path.empty()) return true;
  if (key.size() < path.size()) return false;
  if (!sameName(key.substr(0, path.size()), path)) return false;
  // The next character must be a separator, or "Software\App" would also cover "Software\Apple".
  return key.size() == path.size() || key[path.size()] == '\\';
}

// Leading separators are dropped, repeated ones collapse to one and a trailing one is cut, so
// "\A\\B\" becomes "A\B". Null, an empty text and a lone "\" all give the empty path, the root.
std::string normaliseKeyPath(const char* subKey) {
  std::string path;
  if (subKey == nullptr) return path;
  for (const char* c = subKey; *c != '\0'; ++c) {
    if (*c == '\\') {
      if (!path.empty() && path.back() != '\\') path.push_back('\\');
    } else {
      path.push_back(*c);
    }
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

const char* rootFileName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
      return kRegistryClassesRootFile;
    case RegistryRoot::kCurrentUser:
      return kRegistryCurrentUserFile;
    case RegistryRoot::kLocalMachine:
      return kRegistryLocalMachineFile;
  }
  // Reached by a number cast to the enum that names no root; callers take the null as their check
  // of the root.
  return nullptr;
}

[[nodiscard]] bool rootFilePath(RegistryRoot root, std::string* path) {
  const char* name = rootFileName(root);
  if (name == nullptr || !registryFolderPath(path)) return false;
  path->append("/").append(name);
  return true;
}

// ---- Reading ----

// Reads one quoted text starting at *at (which must be a double quote);
// advances past the closing quote. False on a malformed text.
[[nodiscard]] bool parseQuoted(const std::string& line, size_t* at, std::string* out) {
  size_t i = *at;
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  // On failure out may hold the part read so far, while *at stays where it was; callers then drop
  // the whole line.
  out->clear();
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') {
      *at = i;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i >= line.size()) return false;
    const char e = line[i++];
    switch (e) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        if (i + 2 > line.size()) return false;
        char digits[3] = {line[i], line[i + 1], '\0'};
        char* end = nullptr;
        const long byte = std::strtol(digits, &end, 16);
        // "\x1b" gives byte 27. A zero byte is refused here, and parseStore skips lines that hold
        // a raw one, so no parsed text contains a terminator.
        if (end != digits + 2 || byte == 0) return false;
        out->push_back(static_cast<char>(byte));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

void skipBlanks(const std::string& line, size_t* at) {
  while (*at < line.size() && (line[*at] == ' ' || line[*at] == '\t')) ++*at;
}

[[nodiscard]] bool takeWord(const std::string& line, size_t* at, const char* word) {
  const size_t length = std::strlen(word);
  // compare stops at the line's end, so a line too short for the word simply does not match. *at
  // may equal the line's size but must not exceed it.
  if (line.compare(*at, length, word) != 0) return false;
  *at += length;
  return true;
}

StoredValue* findValue(StoredKey& key, const std::string& name) {
  for (StoredValue& value : key.values) {
    if (sameName(value.name, name)) return &value;
  }
  return nullptr;
}

StoredKey* findKey(StoreContents& contents, const std::string& path) {
  for (StoredKey& key : contents) {
    if (sameName(key.path, path)) return &key;
  }
  return nullptr;
}

// The reference points into the contents vector and holds only until another key is added.
StoredKey& findOrAddKey(StoreContents& contents, const std::string& path) {
  if (StoredKey* key = findKey(contents, path)) return *key;
  contents.push_back(StoredKey{path, {}});
  return contents.back();
}

// One value line: text "name" = "value" or number "name" = 123.
[[nodiscard]] bool parseValueLine(const std::string& line, StoredValue* value) {
  size_t at = 0;
  if (takeWord(line, &at, "text ")) {
    value->kind = ValueKind::kText;
  } else if (takeWord(line, &at, "number ")) {
    value->kind = ValueKind::kNumber;
  } else {
    return false;
  }
  skipBlanks(line, &at);
  if (!parseQuoted(line, &at, &value->name)) return false;
  skipBlanks(line, &at);
  if (!takeWord(line, &at, "=")) return false;
  skipBlanks(line, &at);
  if (value->kind == ValueKind::kText) {
    if (!parseQuoted(line, &at, &value->text)) return false;
  } else {
    const size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    // 4294967295 has ten digits, so the limit keeps strtoull from overflowing, and the range check
    // below then refuses 4294967296. A sign is not a digit, so "-1" fails here.
    if (at == start || at - start > 10) return false;
    const unsigned long long number = std::strtoull(line.c_str() + start, nullptr, 10);
    if (number > 0xFFFFFFFFull) return false;
    value->number = static_cast<uint32_t>(number);
  }
  skipBlanks(line, &at);
  // Anything left after the value makes the whole line unreadable.
  return at == line.size();
}

// Lines that cannot be read (and values before the first key) are skipped,
// so a damaged file loses only what is damaged.
StoreContents parseStore(const std::string& bytes) {
  StoreContents contents;
  StoredKey* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line feed is still read.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.find('\0') != std::string::npos) continue;
    size_t at = 0;
    if (takeWord(line, &at, "key ")) {
      skipBlanks(line, &at);
      std::string path;
      if (!parseQuoted(line, &at, &path)) continue;
      skipBlanks(line, &at);
      if (at != line.size()) continue;
      // A path repeated in the file goes on filling its first entry. The pointer is set anew at
      // each key line, the one place where the vector can grow and move its keys.
      current = &findOrAddKey(contents, normaliseKeyPath(path.c_str()));
      continue;
    }
    StoredValue value;
    if (current == nullptr || !parseValueLine(line, &value)) continue;
    // Of two lines with the same name in a key, the later one wins but keeps the earlier one's
    // place.
    if (StoredValue* existing = findValue(*current, value.name)) {
      *existing = value;
    } else {
      current->values.push_back(value);
    }
  }
  return contents;
}

// The root's contents; an absent or unreadable file is an empty root.
StoreContents loadStore(RegistryRoot root) {
  std::string path;
  if (!rootFilePath(root, &path)) return {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char buffer[8192];
  size_t read = 0;
  while (bytes.size() < kMaxStoreFileBytes && (read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, read);
  }
  std::fclose(file);
  // The size is checked before each read, so the last one can overshoot by up to one buffer; the
  // excess is cut here.
  if (bytes.size() > kMaxStoreFileBytes) bytes.resize(kMaxStoreFileBytes);
  return parseStore(bytes);
}

// ---- Writing ----

void appendQuoted(std::string* out, const std::string& text) {
  out->push_back('"');
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters below 0x20; as unsigned bytes they are written as they are.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out->append("\\\\"); break;
      case '"': out->append("\\\""); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          // Room for the backslash, the x, two digits and the terminator. Escaping control bytes
          // also keeps every value on a single line, which parseStore relies on.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          out->append(escape);
        } else {
          out->push_back(c);
        }
    }
  }
  out->push_back('"');
}

// Writes what parseStore reads back. A key without values still gets its line and so survives.
// Comments and unreadable lines of the old file are not among the contents, so the next save drops
// them.
std::string formatStore(const StoreContents& contents) {
  std::string out = kRegistryFileHeading;
  out.push_back('\n');
  for (const StoredKey& key : contents) {
    out.append("key ");
    appendQuoted(&out, key.path);
    out.push_back('\n');
    for (const StoredValue& value : key.values) {
      out.append(value.kind == ValueKind::kText ? "text " : "number ");
      appendQuoted(&out, value.name);
      out.append(" = ");
      if (value.kind == ValueKind::kText) {
        appendQuoted(&out, value.text);
      } else {
        out.append(std::to_string(value.number));
      }
      out.push_back('\n');
    }
  }
  return out;
}

[[nodiscard]] bool writeWhole(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // A short write just continues from where it stopped; a write of zero bytes counts as failure,
    // so the loop cannot spin forever.
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Replaces the root's file by the contents: a temporary file beside it is
// written and synced, then renamed over it.
[[nodiscard]] bool saveStore(RegistryRoot root, const StoreContents& contents) {
  std::string path;
  if (!rootFilePath(root, &path)) return false;
  // The process number keeps two processes off the same temporary file; threads of one process are
  // kept apart by the mutex that changeStore holds.
  const std::string temporary = path + ".new." + std::to_string(::getpid());
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  // The sync comes before the rename, so the store's name does not move to data that has yet to
  // reach the disk. The descriptor is closed whether or not the write succeeded.
  const bool written = writeWhole(descriptor, formatStore(contents)) && ::fsync(descriptor) == 0;
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Holds the store folder's lock file for one read-change-write of a root.
class StoreLock {
 public:
  // The mutex is taken first, then the folder is made if needed and the lock file opened and
  // locked, waiting for other processes. A failure on the way leaves the descriptor at -1, which
  // held() reports.
  StoreLock() : m_guard(g_storeMutex) {
    std::string folder;
    if (!registryFolderPath(&folder) || !directoryCreatePath(folder.c_str(), kNoPlayerPath)) return;
    const std::string lockPath = folder + "/" + kRegistryLockFile;
    m_descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_descriptor < 0) return;
    while (::flock(m_descriptor, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_descriptor);
        m_descriptor = -1;
        return;
      }
    }
  }
  // The body runs before the members are destroyed, so other processes are let in before this
  // process's next thread.
  ~StoreLock() {
    if (m_descriptor >= 0) ::close(m_descriptor);  // closing lets the lock go
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return m_descriptor >= 0; }

 private:
  std::lock_guard<std::mutex> m_guard;
  int m_descriptor = -1;
};

// What a change made of the contents it was given.
enum class Change { kChanged, kUnchanged, kRefused };

// Runs change on the root's current contents and saves them when they
// changed; a change that leaves them as they were writes nothing.
template <typename Changer>
[[nodiscard]] bool changeStore(RegistryRoot root, Changer change) {
  // Held until the function returns, so nothing comes between load and save. The mutex is not
  // recursive: change must work on the contents alone and not call a registry function that locks.
  StoreLock lock;
  if (!lock.held()) return false;
  StoreContents contents = loadStore(root);
  switch (change(contents)) {
    case Change::kChanged:
      return saveStore(root, contents);
    case Change::kUnchanged:
      return true;
    case Change::kRefused:
      break;
  }
  return false;
}

// Names are compared exactly here, unlike in sameName, so setting "Size" over "size" counts as a
// change and stores the new spelling.
bool sameValue(const StoredValue& a, const StoredValue& b) {
  return a.name == b.name && a.kind == b.kind && a.text == b.text && a.number == b.number;
}

// A key also exists when only something below it is stored: "Software" is found through
// "Software\App".
bool keyExists(StoreContents& contents, const std::string& path) {
  if (path.empty()) return true;
  for (const StoredKey& key : contents) {
    if (isAtOrBelow(key.path, path)) return true;
  }
  return false;
}

// A null name and an empty one both mean the key's unnamed value.
std::string valueNameOf(const char* valueName) { return valueName == nullptr ? std::string() : valueName; }

// Adds the key's entry if it has none, as with a handle opened on a parent known only through its
// subkeys. An existing value is replaced whole, so a number can take the place of a text.
[[nodiscard]] bool setValue(RegistryKey* key, const StoredValue& value) {
  if (key == nullptr) return false;
  return changeStore(key->root, [&](StoreContents& contents) {
    StoredKey& stored = findOrAddKey(contents, key->path);
    if (StoredValue* existing = findValue(stored, value.name)) {
      if (sameValue(*existing, value)) return Change::kUnchanged;
      *existing = value;
    } else {
      stored.values.push_back(value);
    }
    return Change::kChanged;
  });
}

// The value as the store holds it now; null when the key or value is missing.
[[nodiscard]] bool readValue(RegistryKey* key, const char* valueName, StoredValue* out) {
  if (key == nullptr) return false;
  StoreContents contents;
  {
    // The mutex covers only the load; the search runs on this call's own copy, and the value is
    // copied out before that copy goes.
    std::lock_guard<std::mutex> guard(g_storeMutex);
    contents = loadStore(key->root);
  }
  StoredKey* stored = findKey(contents, key->path);
  if (stored == nullptr) return false;
  StoredValue* value = findValue(*stored, valueNameOf(valueName));
  if (value == nullptr) return false;
  *out = *value;
  return true;
}

}  // namespace

// Only builds the path. StoreLock creates the folder at the first change; until then reads find no
// file and see empty roots.
bool registryFolderPath(std::string* folder) {
  char base[kMaxUserFolderBytes];
  if (!userFolderPath(base, sizeof base, kNoPlayerPath)) return false;
  folder->assign(base).append("/").append(kRegistryFolderName);
  return true;
}

// An existing key is a success without a write. The test is findKey, not keyExists, so a parent
// known only through its subkeys gets an entry of its own. The caller owns the handle and gives it
// back through registryCloseKey.
RegistryKey* registryCreateKey(RegistryRoot root, const char* subKey) {
  if (rootFileName(root) == nullptr) return nullptr;
  const std::string path = normaliseKeyPath(subKey);
  const bool made = changeStore(root, [&](StoreContents& contents) {
    if (findKey(contents, path) != nullptr) return Change::kUnchanged;
    contents.push_back(StoredKey{path, {}});
    return Change::kChanged;
  });
  if (!made) return nullptr;
  return new RegistryKey{root, path};
}

// Writes nothing: a missing key gives null instead of being made.
RegistryKey* registryOpenKey(RegistryRoot root, const char* subKey) {
  if (rootFileName(root) == nullptr) return nullptr;
  const std::string path = normaliseKeyPath(subKey);
  StoreContents contents;
  {
    std::lock_guard<std::mutex> guard(g_storeMutex);
    contents = loadStore(root);
  }
  if (!keyExists(contents, path)) return nullptr;
  return new RegistryKey{root, path};
}

// Null is accepted. There is nothing to flush, as each change was saved when it was made.
void registryCloseKey(RegistryKey* key) { delete key; }

bool registrySetTextValue(RegistryKey* key, const char* valueName, const char* text) {
  if (text == nullptr) return false;
  StoredValue value;
  value.name = valueNameOf(valueName);
  value.kind = ValueKind::kText;
  value.text = text;
  return setValue(key, value);
}

bool registrySetNumberValue(RegistryKey* key, const char* valueName, uint32_t number) {
  StoredValue value;
  value.name = valueNameOf(valueName);
  value.kind = ValueKind::kNumber;
  value.number = number;
  return setValue(key, value);
}

RegistryQueryResult registryQueryTextValue(RegistryKey* key, const char* valueName, size_t maxBytes,
                                           std::string* text) {
  StoredValue value;
  if (!readValue(key, valueName, &value)) return RegistryQueryResult::kMissing;
  if (value.kind != ValueKind::kText) return RegistryQueryResult::kWrongType;
  // The limit counts the terminating zero: with maxBytes 4, "abc" fits and "abcd" is too large.
  // *text is written only when the value is found.
  if (value.text.size() + 1 > maxBytes) return RegistryQueryResult::kTooLarge;
  *text = value.text;
  return RegistryQueryResult::kFound;
}

RegistryQueryResult registryQueryNumberValue(RegistryKey* key, const char* valueName, uint32_t* number) {
  StoredValue value;
  if (!readValue(key, valueName, &value)) return RegistryQueryResult::kMissing;
  if (value.kind != ValueKind::kNumber) return RegistryQueryResult::kWrongType;
  *number = value.number;
  return RegistryQueryResult::kFound;
}

// A missing key or value is refused, so the call returns false and the file is not rewritten. The
// key stays even when its last value goes.
bool registryDeleteValue(RegistryKey* key, const char* valueName) {
  if (key == nullptr) return false;
  const std::string name = valueNameOf(valueName);
  return changeStore(key->root, [&](StoreContents& contents) {
    StoredKey* stored = findKey(contents, key->path);
    if (stored == nullptr) return Change::kRefused;
    for (auto it = stored->values.begin(); it != stored->values.end(); ++it) {
      if (sameName(it->name, name)) {
        stored->values.erase(it);
        return Change::kChanged;
      }
    }
    return Change::kRefused;
  });
}

bool registrySetString(RegistryRoot root, const char* subKey, const char* text, RegistryKeep keep,
                       const char* valueName) {
  if (rootFileName(root) == nullptr) return false;
  // Setting a value creates its key, in the same write.
  RegistryKey key{root, normaliseKeyPath(subKey)};
  const bool named = valueName != nullptr && valueName[0] != '\0';
  // Keeping applies to the unnamed value alone; a named one is always written. A missing value, a
  // number or an empty text does not count as something to keep and is replaced.
  if (!named && keep == RegistryKeep::kKeepExisting) {
    std::string existing;
    if (registryQueryTextValue(&key, nullptr, kRegistryKeepCheckBytes, &existing) == RegistryQueryResult::kFound &&
        !existing.empty()) {
      return true;
    }
  }
  return registrySetTextValue(&key, named ? valueName : nullptr, text);
}

// The registry: keys with text and 32-bit number values under three roots,
// kept as small text files in the user's settings folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The three roots the programs use. Each root is one file of the store
// folder (registryFolderPath).
enum class RegistryRoot : int32_t {
  kClassesRoot = 0,   // document types and their commands
  kCurrentUser = 1,   // the user's own settings (recent files, folders)
  kLocalMachine = 2,  // settings of the whole machine
};

// An open key. Keys are named by paths of parts separated by backslashes;
// key and value names compare without regard to ASCII case. The empty (or
// null) value name is the key's default value.
struct RegistryKey;

// Creates the key (and every missing parent) or opens it; null when the
// store cannot be written.
[[nodiscard]] RegistryKey* registryCreateKey(RegistryRoot root, const char* subKey);
// Opens an existing key; null when it does not exist.
[[nodiscard]] RegistryKey* registryOpenKey(RegistryRoot root, const char* subKey);
void registryCloseKey(RegistryKey* key);

// Sets a text value (UTF-8 or code-page bytes, stored as given). Written
// through to the store file before it returns; false when that fails.
[[nodiscard]] bool registrySetTextValue(RegistryKey* key, const char* valueName, const char* text);
[[nodiscard]] bool registrySetNumberValue(RegistryKey* key, const char* valueName, uint32_t number);

// Why a query failed.
enum class RegistryQueryResult : int32_t {
  kFound = 0,
  kMissing = 1,    // no such value
  kWrongType = 2,  // a number asked as text or text asked as a number
  kTooLarge = 3,   // the text and its terminator do not fit maxBytes
};

// Reads a text value whose bytes with their terminator fit maxBytes, as the
// system's query into a buffer of that size does.
[[nodiscard]] RegistryQueryResult registryQueryTextValue(RegistryKey* key, const char* valueName, size_t maxBytes,
                                                         std::string* text);
[[nodiscard]] RegistryQueryResult registryQueryNumberValue(RegistryKey* key, const char* valueName,
                                                           uint32_t* number);
// Removes a value; false when it was not there or the store cannot be
// written.
[[nodiscard]] bool registryDeleteValue(RegistryKey* key, const char* valueName);

// Whether registrySetString leaves a default value that already holds text.
enum class RegistryKeep : int32_t {
  kOverwrite = 0,
  kKeepExisting = 1,
};

// The most bytes of a default value that registrySetString reads to see
// whether one is there.
inline constexpr size_t kRegistryKeepCheckBytes = 276;

// Sets one text value of a key. With a value name: creates or opens the key
// and sets that value (keep is not looked at). Without one: the key's
// default value; with kKeepExisting a default value that already holds
// non-empty text stays and counts as success.
[[nodiscard]] bool registrySetString(RegistryRoot root, const char* subKey, const char* text, RegistryKeep keep,
                                     const char* valueName);

// The folder of the store files: the user's settings folder (see
// userFolderPath) and the store's own sub-folder. False when the user has
// no settings folder.
[[nodiscard]] bool registryFolderPath(std::string* folder);

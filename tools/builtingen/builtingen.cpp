// builtingen: reads the registry of built-in classes and writes the native
// class table and the compressed built-in class movie as C++ sources.
//
//   builtingen <registry.txt> <table.cpp> <movie.cpp> [--dump <movie.pmv>]
//
// Any fault in the registry stops the build with a message that names the
// registry line.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "builtins/NativeFunctions.h"
#include "builtins/ObjectNatives.h"
#include "tools/builtingen/BuiltinMovie.h"
#include "tools/builtingen/BuiltinRegistry.h"
#include "tools/builtingen/GeneratedSources.h"

namespace {

bool readFile(const char* path, std::string* out) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return false;
  std::ostringstream text;
  text << stream.rdbuf();
  *out = text.str();
  return true;
}

// Writes only on change, so that an unchanged registry rebuilds nothing.
bool writeFile(const char* path, const std::string& contents) {
  std::string existing;
  if (readFile(path, &existing) && existing == contents) return true;
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << contents;
  return static_cast<bool>(stream);
}

bool compress(const std::vector<uint8_t>& movie, std::vector<uint8_t>* out) {
  uLongf length = compressBound(static_cast<uLong>(movie.size()));
  out->resize(length);
  if (compress2(out->data(), &length, movie.data(), static_cast<uLong>(movie.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  out->resize(length);
  return true;
}

// The installation and the movie reach three rows by their ids; the
// registry must give those ids the handlers they expect.
bool checkFixedRows(const Registry& registry, std::string* error) {
  const struct {
    uint32_t id;
    const char* handler;
  } fixed[] = {{kObjectClassId, "objectNatives"},
               {kFunctionMakerClassId, "newNativeFunction"},
               {kMemberRegistrationClassId, "registerNativeMembers"}};
  for (const auto& row : fixed) {
    const RegistryClass* entry = registry.nativeClass(static_cast<int32_t>(row.id));
    if (entry == nullptr || entry->handler != row.handler) {
      *error = "builtingen: class id " + std::to_string(row.id) + " must be a class with handler " + row.handler;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--dump") == 0)) {
    std::fprintf(stderr, "usage: builtingen <registry.txt> <table.cpp> <movie.cpp> [--dump <movie.pmv>]\n");
    return 2;
  }
  std::string text;
  if (!readFile(argv[1], &text)) {
    std::fprintf(stderr, "builtingen: cannot read %s\n", argv[1]);
    return 1;
  }
  Registry registry;
  std::string error;
  if (!readRegistry(text, argv[1], &registry, &error) || !checkRegistry(registry, argv[1], &error) ||
      !checkFixedRows(registry, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> movie = buildBuiltinMovie(buildBuiltinProgram(registry));
  std::vector<uint8_t> compressed;
  if (!compress(movie, &compressed)) {
    std::fprintf(stderr, "builtingen: the movie could not be compressed\n");
    return 1;
  }
  if (!writeFile(argv[2], classTableSource(registry)) || !writeFile(argv[3], movieDataSource(compressed, movie))) {
    std::fprintf(stderr, "builtingen: cannot write the generated sources\n");
    return 1;
  }
  if (argc == 6 && !writeFile(argv[5], std::string(movie.begin(), movie.end()))) {
    std::fprintf(stderr, "builtingen: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}

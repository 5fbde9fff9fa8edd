// The desktop player program's entry: the engine revision, the window
// system's backend, the resources, and the command line handed on to the
// main routine; the exit status is the main routine's result.
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/deskplayer/DeskPlayerMain.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/TextEncoding.h"
#include "winplatform/host/EngineUiPainter.h"
#include "winplatform/host/PlatformPalette.h"
#include "winplatform/os/PlatformBackend.h"
#include "winplatform/os/ProcessCommandLine.h"
#ifdef DESKPLAYER_HAVE_SDL
#include "winplatform/os/sdl/SdlBackend.h"
#endif

namespace {

// The module handle of the program: an address that names it.
int g_moduleToken = 0;

constexpr int kStartFailed = 1;

// A location with a scheme of two or more characters ("file:", "http:").
bool hasScheme(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '+' ||
                              text[at] == '-' || text[at] == '.')) {
    ++at;
  }
  return at >= 2 && at < text.size() && text[at] == ':' && std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

// A relative path made absolute against the working directory, so that the
// recent-files list names the movie wherever the player starts next.
std::string absoluteMovieArgument(const char* argument) {
  std::string text = argument;
  if (text.empty() || text[0] == '/' || hasScheme(text)) return text;
  char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) == nullptr) return text;
  std::string absolute = directory;
  if (absolute.empty() || absolute.back() != '/') absolute.push_back('/');
  return absolute + text;
}

}  // namespace

int main(int argc, char** argv) {
  // The base revision of the engine is this program's, fixed before the
  // first allocation.
  if (!setEngineRevision(EngineRevision::kBase)) {
    std::fprintf(stderr, "deskplayer: the engine revision could not be fixed\n");
    return kStartFailed;
  }
#ifdef DESKPLAYER_HAVE_SDL
  registerSdlBackend();
#endif
  std::string error;
  PlatformBackend* backend = createBackendFromEnvironment(&error);
  if (backend == nullptr) {
    std::fprintf(stderr, "deskplayer: %s\n", error.empty() ? "no window system backend" : error.c_str());
    return kStartFailed;
  }
  setPlatformBackend(backend);
  installEngineUiPainter();
  // Colour tables get the display's palette objects, which 8-bit screens
  // realise.
  PlatformPalettes::install(&PlatformPaletteFactory::instance());

  // The player opens one movie: the first argument.
  if (argc > 2) std::fprintf(stderr, "deskplayer: only the first movie is opened; the other arguments are ignored\n");
  const std::string movie = argc >= 2 ? absoluteMovieArgument(argv[1]) : std::string();
  std::vector<const char*> parts{argv[0]};
  if (argc >= 2) parts.push_back(movie.c_str());
  const std::string wide = joinCommandLine(static_cast<int>(parts.size()), parts.data());
  setProcessCommandLine(wide);
  // The narrow command line is the same text in the system code page.
  char* narrow = utf8ToMultiByte(wide.c_str());
  const int32_t code = deskPlayerMain(&g_moduleToken, nullptr, skipProgramName(narrow != nullptr ? narrow : ""),
                                      kDefaultShowCommand);
  freeMemory(narrow);
  PlatformPalettes::install(nullptr);
  setPlatformBackend(nullptr);
  delete backend;
  return code;
}

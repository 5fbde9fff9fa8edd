// demomovie: writes the demo movie that scripts/play shows when no movie is
// given (tests/support/DemoMovie.h says what it holds).
//
//   demomovie OUTPUT.pmv
#include <cstdio>

#include "tests/support/DemoMovie.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demomovie OUTPUT.pmv\n");
    return 64;
  }
  const ByteVector bytes = buildDemoMovie();
  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 73;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "demomovie: cannot write %s\n", argv[1]);
    return 73;
  }
  return 0;
}

// Writes the sample movie of the movieframes test: a 160 x 120 stage with
// a background colour and a red square that moves over three frames.
#include <cstdio>

#include "tests/support/MovieBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movieframes_sample OUTPUT\n");
    return 64;
  }
  MovieBuilder builder(8, IntRect{0, 160 * 20, 0, 120 * 20});
  builder.backgroundColour(0x00C08040);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 600, 0, 600});
  builder.defineShape(32, 1, square);
  Matrix2D at;
  at.tx = 200;
  at.ty = 400;
  builder.placeObject(1, 1, at);
  builder.showFrame();
  for (int frame = 1; frame < 3; ++frame) {
    at.tx += 600;
    builder.moveObject(1, at);
    builder.showFrame();
  }
  const ByteVector bytes = builder.build();
  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}

// Writes the movies of the movieframes moved-clip test: a 160 x 120 stage
// whose red square sprite stands at (20, 20) pixels in frame 1 and at
// (100, 20) in frame 2, moved there by the frame's script in one movie and
// by a move tag in the other.
#include <cstdio>
#include <string>

#include "runtime/interpreter/ActionOpcodeList.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSquare = 1;
constexpr uint16_t kSprite = 2;
constexpr int32_t kXProperty = 0;

Matrix2D at(int32_t x, int32_t y) {
  Matrix2D m;
  m.tx = x;
  m.ty = y;
  return m;
}

// The stage, the square sprite placed as "clip", and frame 1.
MovieBuilder firstFrame() {
  MovieBuilder builder(8, IntRect{0, 160 * 20, 0, 120 * 20});
  builder.backgroundColour(0x00C08040);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(32, kSquare, square);
  TimelineBuilder sprite;
  sprite.placeObject(kSquare, 1, at(0, 0));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
  Placement placement;
  placement.id = kSprite;
  placement.depth = 1;
  placement.matrix = at(400, 400);
  placement.name = "clip";
  builder.placeObject2(placement);
  builder.showFrame();
  return builder;
}

bool write(const MovieBuilder& builder, const std::string& path) {
  const ByteVector bytes = builder.build();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movieframes_moved_clip OUTPUT_DIRECTORY\n");
    return 64;
  }
  const std::string directory = argv[1];
  MovieBuilder scripted = firstFrame();
  BytecodeAssembler move;
  move.push({BytecodeAssembler::Item::string("clip"), BytecodeAssembler::Item::integer(kXProperty),
             BytecodeAssembler::Item::integer(100)});
  move.op(ActionOpcode::kSetProperty).end();
  const std::vector<uint8_t> code = move.finish();
  scripted.doAction(ByteVector(code.begin(), code.end()));
  scripted.showFrame();
  MovieBuilder placed = firstFrame();
  placed.moveObject(1, at(2000, 400));
  placed.showFrame();
  return write(scripted, directory + "/scripted.pmv") && write(placed, directory + "/placed.pmv") ? 0 : 1;
}

// Writes the movie of the real-window check: a 320 x 120 stage with a
// gradient bar, a square that moves over three frames and then stops, and
// a button whose presses count in the variable "presses", which the movie
// shows by moving the clip "indicator" to x = 20 + 40 * presses pixels.
#include <cstdio>

#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"

namespace {

using Op = ActionOpcode;

constexpr int32_t kTwips = 20;
constexpr uint16_t kBarShape = 1;
constexpr uint16_t kSquareShape = 2;
constexpr uint16_t kButtonShape = 3;
constexpr uint16_t kButton = 4;
constexpr uint16_t kIndicatorShape = 5;
constexpr uint16_t kIndicatorClip = 6;
// Display property numbers of the set-property opcode.
constexpr int32_t kPropertyX = 0;
constexpr int32_t kPropertyQuality = 19;

std::vector<uint8_t> code(BytecodeAssembler& assembler) {
  assembler.end();
  return assembler.finish();
}

void defineShapes(MovieBuilder& builder) {
  // Red to yellow across the stage's top 30 pixels: a gradient's square
  // spans 32768 twips, scaled to the stage's width.
  ShapeBuilder bar;
  Matrix2D spread;
  spread.a = static_cast<uint32_t>(320 * kTwips * 65536LL / 32768);
  spread.d = static_cast<uint32_t>(30 * kTwips * 65536LL / 32768);
  spread.tx = 160 * kTwips;
  spread.ty = 15 * kTwips;
  bar.setFill1(bar.addGradientFill(0x10, spread, {{0, 0xFF0000E0}, {255, 0xFF00E0FF}}));
  bar.rectangle(pixelRectangle(0, 0, 320, 30));
  builder.defineShape(32, kBarShape, bar);

  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFFC02020));
  square.rectangle(pixelRectangle(0, 0, 30, 30));
  builder.defineShape(32, kSquareShape, square);

  ShapeBuilder button;
  button.setFill1(button.addSolidFill(0xFF30B030));
  button.rectangle(pixelRectangle(0, 0, 80, 50));
  builder.defineShape(32, kButtonShape, button);

  ShapeBuilder indicator;
  indicator.setFill1(indicator.addSolidFill(0xFFFFFFFF));
  indicator.rectangle(pixelRectangle(0, 0, 20, 20));
  builder.defineShape(32, kIndicatorShape, indicator);
}

// presses = presses + 1; indicator._x = 20 + 40 * presses.
std::vector<uint8_t> pressActions() {
  BytecodeAssembler press;
  press.pushString("presses").pushString("presses").op(Op::kGetVariable).pushInteger(1).op(Op::kAdd2);
  press.op(Op::kSetVariable);
  press.pushString("indicator").pushInteger(kPropertyX).pushInteger(20);
  press.pushString("presses").op(Op::kGetVariable).pushInteger(40).op(Op::kMultiply).op(Op::kAdd2);
  press.op(Op::kSetProperty);
  return code(press);
}

void defineButton(MovieBuilder& builder) {
  ButtonCharacter face;
  // The same face in every state, so that where the pointer rests does not
  // change the picture.
  face.states = 0x0F;
  face.id = kButtonShape;
  face.depth = 1;
  builder.defineButton(kButton, {face}, pressActions());
}

void defineIndicator(MovieBuilder& builder) {
  TimelineBuilder clip;
  clip.placeObject(kIndicatorShape, 1, Matrix2D());
  clip.showFrame();
  clip.end();
  builder.defineSprite(kIndicatorClip, clip);
}

ByteVector windowCheckMovie() {
  MovieBuilder builder(8, pixelRectangle(0, 0, 320, 120), 0x0C00);
  builder.backgroundColour(0x00906030);
  defineShapes(builder);
  defineButton(builder);
  defineIndicator(builder);
  builder.placeObject(kBarShape, 1, pixelTranslation(0, 0));
  builder.placeObject(kSquareShape, 2, pixelTranslation(20, 40));
  builder.placeObject(kButton, 3, pixelTranslation(200, 50));
  Placement indicator = Placement::of(kIndicatorClip, 4, "indicator");
  indicator.matrix = pixelTranslation(20, 90);
  builder.placeObject2(indicator);
  // Both players draw at the same quality whatever their default.
  BytecodeAssembler first;
  first.pushString("").pushInteger(kPropertyQuality).pushString("high").op(Op::kSetProperty);
  first.pushString("presses").pushInteger(0).op(Op::kSetVariable);
  builder.doAction(code(first));
  builder.showFrame();
  builder.moveObject(2, pixelTranslation(60, 40));
  builder.showFrame();
  builder.moveObject(2, pixelTranslation(100, 40));
  BytecodeAssembler last;
  last.op(Op::kStop);
  builder.doAction(code(last));
  builder.showFrame();
  return builder.build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_check_movie OUTPUT\n");
    return 64;
  }
  const ByteVector bytes = windowCheckMovie();
  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}

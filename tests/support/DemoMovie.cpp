// The demo movie's definitions, timeline and scripts.
#include "tests/support/DemoMovie.h"

#include "runtime/interpreter/ActionOpcodeList.h"
#include "tests/support/BytecodeAssembler.h"

using namespace demo_movie;

namespace {

using Item = BytecodeAssembler::Item;

constexpr int32_t kTwips = 20;
constexpr int32_t kButtonWidth = 100;  //!< pixels
constexpr int32_t kButtonHeight = 40;  //!< pixels

// Definition ids.
constexpr uint16_t kPanel = 1;
constexpr uint16_t kSquare = 2;
constexpr uint16_t kLampOff = 3;
constexpr uint16_t kLampOn = 4;
constexpr uint16_t kLamp = 5;
constexpr uint16_t kButtonUp = 6;
constexpr uint16_t kButtonOver = 7;
constexpr uint16_t kButtonDown = 8;
constexpr uint16_t kButton = 9;

// Depths on the root timeline.
constexpr uint16_t kPanelDepth = 1;
constexpr uint16_t kSquareDepth = 2;
constexpr uint16_t kLampDepth = 3;
constexpr uint16_t kButtonDepth = 4;

// Colour words: red in the low byte, alpha in the high one.
constexpr uint32_t kRed = 0xFF2020E0;
constexpr uint32_t kGrey = kLampOffColour;
constexpr uint32_t kGreen = kLampOnColour;
constexpr uint32_t kBlue = 0xFFD06020;
constexpr uint32_t kLightBlue = 0xFFF0A060;
constexpr uint32_t kDarkBlue = 0xFF903010;

// A panel across the lower part of the stage, shaded from yellow on the
// left to purple on the right by a linear gradient.
ShapeBuilder panelShape() {
  const IntRect rect = pixelRectangle(10, 150, 300, 80);
  // The gradient square spans -16384..16384 twips; scale it to the panel.
  const double scaleX = static_cast<double>(rect.xmax - rect.xmin) / 32768.0;
  const double scaleY = static_cast<double>(rect.ymax - rect.ymin) / 32768.0;
  Matrix2D gradient;
  gradient.setElements(scaleX, 0, 0, scaleY, (rect.xmin + rect.xmax) / 2.0, (rect.ymin + rect.ymax) / 2.0);
  ShapeBuilder shape;
  shape.setFill1(shape.addGradientFill(0x10, gradient, {{0, 0xFF20D0F0}, {255, 0xFFA03080}}));
  shape.setLine(shape.addLineStyle(2 * kTwips, 0xFF404040));
  shape.rectangle(rect);
  return shape;
}

ShapeBuilder squareShape() {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(kRed));
  shape.rectangle(pixelRectangle(0, 0, 40, 40));
  return shape;
}

// A circle of radius r pixels around the origin, from eight curves.
ShapeBuilder circleShape(uint32_t colour, int32_t radiusPixels) {
  const int32_t r = radiusPixels * kTwips;
  const int32_t k = r * 414 / 1000;  // tan(22.5 degrees): the control points of eighths
  const int32_t e = r * 707 / 1000;  // cos(45 degrees)
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(colour));
  shape.setLine(shape.addLineStyle(kTwips, 0xFF303030));
  shape.moveTo(r, 0);
  shape.curveTo(r, k, e, e);
  shape.curveTo(k, r, 0, r);
  shape.curveTo(-k, r, -e, e);
  shape.curveTo(-r, k, -r, 0);
  shape.curveTo(-r, -k, -e, -e);
  shape.curveTo(-k, -r, 0, -r);
  shape.curveTo(k, -r, e, -e);
  shape.curveTo(r, -k, r, 0);
  return shape;
}

ShapeBuilder buttonShape(uint32_t colour) {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(colour));
  shape.setLine(shape.addLineStyle(2 * kTwips, 0xFF202020));
  shape.rectangle(pixelRectangle(0, 0, kButtonWidth, kButtonHeight));
  return shape;
}

ByteVector code(const BytecodeAssembler& assembler) {
  const std::vector<uint8_t> bytes = assembler.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

ByteVector stopAction() {
  BytecodeAssembler stop;
  stop.op(ActionOpcode::kStop).end();
  return code(stop);
}

// The lamp: grey on its first frame, green on its second; each stops.
TimelineBuilder lampSprite() {
  TimelineBuilder lamp;
  lamp.placeObject(kLampOff, 1, pixelTranslation(0, 0));
  lamp.doAction(stopAction());
  lamp.showFrame();
  lamp.removeObject2(1);
  lamp.placeObject(kLampOn, 1, pixelTranslation(0, 0));
  lamp.doAction(stopAction());
  lamp.showFrame();
  lamp.end();
  return lamp;
}

// pressed = pressed + 1; trace("button pressed " + pressed);
// the lamp shows its second frame.
ByteVector buttonActions() {
  BytecodeAssembler press;
  press.push({Item::string("pressed"), Item::string("pressed")});
  press.op(ActionOpcode::kGetVariable);
  press.pushInteger(1);
  press.op(ActionOpcode::kAdd2);
  press.op(ActionOpcode::kSetVariable);
  press.push({Item::string("button pressed "), Item::string("pressed")});
  press.op(ActionOpcode::kGetVariable);
  press.op(ActionOpcode::kAdd2);
  press.op(ActionOpcode::kDebugOutput);
  press.op(ActionOpcode::kSetTarget, {'l', 'a', 'm', 'p', 0});
  press.op(ActionOpcode::kGotoFrame, {1, 0});
  press.op(ActionOpcode::kSetTarget, {0});
  press.end();
  return code(press);
}

// pressed = 0; trace("demo movie started").
ByteVector startActions() {
  BytecodeAssembler start;
  start.push({Item::string("pressed"), Item::integer(0)});
  start.op(ActionOpcode::kSetVariable);
  start.pushString("demo movie started");
  start.op(ActionOpcode::kDebugOutput);
  start.end();
  return code(start);
}

MovieBuilder demoMovieBuilder() {
  MovieBuilder movie(8, IntRect{0, kStageWidth * kTwips, 0, kStageHeight * kTwips}, 0x0C00);
  movie.backgroundColour(0x00F0E8E0);
  movie.defineShape(32, kPanel, panelShape());
  movie.defineShape(32, kSquare, squareShape());
  movie.defineShape(32, kLampOff, circleShape(kGrey, 20));
  movie.defineShape(32, kLampOn, circleShape(kGreen, 20));
  movie.defineSprite(kLamp, lampSprite());
  movie.defineShape(32, kButtonUp, buttonShape(kBlue));
  movie.defineShape(32, kButtonOver, buttonShape(kLightBlue));
  movie.defineShape(32, kButtonDown, buttonShape(kDarkBlue));
  ButtonCharacter up;
  up.states = 0x01 | 0x08;  // up, and the hit area
  up.id = kButtonUp;
  ButtonCharacter over;
  over.states = 0x02;
  over.id = kButtonOver;
  ButtonCharacter down;
  down.states = 0x04;
  down.id = kButtonDown;
  movie.defineButton(kButton, {up, over, down}, buttonActions());

  movie.placeObject(kPanel, kPanelDepth, Matrix2D{});
  movie.placeObject(kSquare, kSquareDepth, pixelTranslation(20, 30));
  Placement lamp = Placement::of(kLamp, kLampDepth, "lamp");
  lamp.matrix = pixelTranslation(kLampCentreX, kLampCentreY);
  movie.placeObject2(lamp);
  movie.placeObject(kButton, kButtonDepth, pixelTranslation(kButtonCentreX - kButtonWidth / 2, kButtonCentreY - kButtonHeight / 2));
  movie.doAction(startActions());
  movie.showFrame();
  // The square slides 20 pixels a frame and rests on the last frame.
  for (int32_t frame = 2; frame <= kFrames; ++frame) {
    movie.moveObject(kSquareDepth, pixelTranslation(20 + (frame - 1) * 20, 30));
    if (frame == kFrames) movie.doAction(stopAction());
    movie.showFrame();
  }
  return movie;
}

}  // namespace

ByteVector buildDemoMovie() { return demoMovieBuilder().build(); }

// libFuzzer target for drawing lists: arbitrary bytes decoded into a script's appends (moves, lines, curves, fill and line styles with gradients and bitmaps, clears, clones), replayed on a small stage and drawn.
//
// Input layout: byte 0 sets up the stage and the sprites (bit 0 a clipping
// layer above the drawn sprite, bit 1 a scaling grid on it, bits 2-4 its
// matrix, bits 5-6 the stage quality, bit 7 area averaging). Node units
// are twips under a view of one pixel per 20. Each
// command after it is an operation byte and the operands that operation
// reads; operands past the end read as zero. Values are hostile on
// purpose: coordinates may be anywhere in 32 bits, alphas and widths may
// be NaN or infinite, gradient ratios out of range, matrices collapsed or
// huge. The sanitizers catch memory faults and leaks; the checks below
// catch broken contracts of the list.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/DrawingCommandList.h"
#include "render/BitmapRecord.h"
#include "render/ColourList.h"
#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"
#include "tests/support/TestPlayer.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kStageSide = 48;
constexpr int32_t kTwips = 20;
// Bounds on the work one input may ask for, so that the fuzzer keeps a
// useful rate: every append costs little, every draw a stage redraw.
constexpr int32_t kMostCommands = 600;
constexpr int32_t kMostDraws = 6;
constexpr int32_t kMostGradientStops = 20;  // past the list's 16, which it refuses
constexpr int32_t kMostCopies = 4;
constexpr int32_t kFirstCopyDepth = 3;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool done() const { return m_position >= m_size; }
  uint8_t u8() { return m_position < m_size ? m_data[m_position++] : 0; }
  uint16_t u16() {
    const uint8_t low = u8();
    return static_cast<uint16_t>(low | u8() << 8);
  }
  uint32_t u32() {
    const uint16_t low = u16();
    return low | static_cast<uint32_t>(u16()) << 16;
  }

  // Mostly on or near the stage, sometimes anywhere in 32 bits or at its
  // ends.
  int32_t coordinate() {
    constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, 0x40000000, -0x40000000,
                                     0x7FFF, -0x8000};
    const uint8_t k = u8();
    switch (k >> 6) {
      case 0: return k * kTwips;
      case 1: return (k & 63) * 2 * kTwips - 20 * kTwips;
      case 2: return static_cast<int32_t>(u32());
      default: return kExtremes[k & 7];
    }
  }
  // Percentages, widths and ratios as script numbers reach the list.
  double number() {
    const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), -1, 1e300, -1e300, 0.5, 255.5};
    const uint8_t k = u8();
    if (k < 0xF8) return k;
    return kSpecial[k & 7];
  }
  // A number as a float matrix holds it: beyond the float range it is
  // infinite (a plain conversion would be undefined).
  static float floatOf(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
      return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value > 0 ? 1 : -1));
    return static_cast<float>(value);
  }

  // The operands are read in order, one a statement, so that a seed means
  // the same to every compiler.
  Matrix2D matrix() {
    const uint8_t k = u8();
    switch (k & 7) {
      case 0: return Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 0, 0);
      case 1: {
        const int32_t tx = coordinate(), ty = coordinate();
        return Matrix2D::makeFixed(4 * kTwips << 16, 0, 0, 4 * kTwips << 16, tx, ty);
      }
      case 2: return Matrix2D::makeFixed(0, 0, 0, 0, 10, 10);
      case 3: {
        const int32_t tx = coordinate(), ty = coordinate();
        return Matrix2D::makeFixed(-0x80000, 0x60000, 0x60000, 0x80000, tx, ty);
      }
      case 4: {
        int32_t words[4];
        for (int32_t& word : words) word = static_cast<int32_t>(u32());
        const int32_t tx = coordinate(), ty = coordinate();
        return Matrix2D::makeFixed(words[0], words[1], words[2], words[3], tx, ty);
      }
      case 5: {
        const float a = floatOf(number()), d = floatOf(number());
        return Matrix2D::makeFloat(a, 0, 0, d, 3, 3);
      }
      case 6: return Matrix2D::makeFixed(0x7FFFFFFF, 0, 0, 0x7FFFFFFF, INT32_MIN, INT32_MAX);
      default: return Matrix2D::makeFixed(1, 0, 0, 1, 0, 0);
    }
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

// The bitmaps a fill may draw: none, a reference without pixels, and a few
// small records of each sampled format.
class Bitmaps {
 public:
  static constexpr int32_t kCount = 5;
  Bitmaps() {
    make(m_records[0], BitmapFormat::kArgb32, 2, 2, 0x80);
    make(m_records[1], BitmapFormat::kIndexed8, 3, 2, 0x01);
    make(m_records[2], BitmapFormat::kRgb555, 5, 1, 0x7C);
    make(m_records[3], BitmapFormat::kArgb32, 1, 1, 0xFF);
    make(m_records[4], BitmapFormat::kIndexed8, 17, 9, 0x02);
  }
  ~Bitmaps() {
    for (BitmapRecord& record : m_records) record.release();
  }
  Bitmaps(const Bitmaps&) = delete;
  Bitmaps& operator=(const Bitmaps&) = delete;
  BitmapRecord* at(int32_t index) { return index >= 0 && index < kCount ? &m_records[index] : nullptr; }

 private:
  static void make(BitmapRecord& record, BitmapFormat format, int32_t width, int32_t height, uint8_t fill) {
    record.clear();
    ColourList palette;
    palette.count = 3;
    palette.entries[0] = colourEntry(255, 0, 0, 255);
    palette.entries[1] = colourEntry(0, 40, 0, 64);
    palette.entries[2] = 0;
    if (!record.allocate(static_cast<int32_t>(format), width, height, &palette, RowAlignment::kNatural)) return;
    record.lock();
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = record.row(y);
      for (int32_t x = 0; x < record.rowBytes; ++x) row[x] = static_cast<uint8_t>(fill + x * 3 + y);
      // Premultiplied: no colour byte above its alpha.
      if (format == BitmapFormat::kArgb32) {
        for (int32_t x = 0; x < width; ++x)
          for (int32_t c = 0; c < 3; ++c) row[4 * x + c] = std::min(row[4 * x + c], row[4 * x + 3]);
      }
      if (format == BitmapFormat::kIndexed8)
        for (int32_t x = 0; x < width; ++x) row[x] %= 3;
    }
    record.unlock();
  }

  BitmapRecord m_records[kCount];
};

// A reference the fuzzer owns no more once it is given to a list.
class FuzzBitmapRef final : public DrawingBitmapRef, public EngineObject {
 public:
  explicit FuzzBitmapRef(BitmapRecord* bitmap) : m_bitmap(bitmap) {}
  BitmapRecord* bitmap() override { return m_bitmap; }
  DrawingBitmapRef* copyFor(DisplayNode&) override { return new FuzzBitmapRef(m_bitmap); }
  void dispose() override { delete this; }

 private:
  BitmapRecord* m_bitmap;
};

// A player's stage of kStageSide pixels with the sprites the drawing goes
// into: one with the list, the copies its clones go to, and optionally a
// clipping layer above them that draws with a list of its own.
class Stage {
 public:
  Stage(int32_t quality, bool best) {
    if (m_player == nullptr || !m_stage->attachPlayer(*m_player)) return;
    m_buffer.reset(
        PixelBuffer::create(&m_player->host().renderer(), kStageSide, kStageSide, PixelFormat::kArgb32, nullptr, 0));
    if (m_buffer == nullptr) return;
    m_stage->attachPixelBuffer(m_buffer.get());
    m_stage->setBestQuality(best);
    (void)m_stage->setViewTransform(IntRect{0, kStageSide * kTwips, 0, kStageSide * kTwips},
                                    IntRect{0, kStageSide, 0, kStageSide}, quality, 0);
    m_ready = true;
  }
  ~Stage() {
    // The nodes, their lists and the fills that lock bitmaps go first.
    m_stage.reset();
    m_buffer.reset();
    delete m_player;
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool ready() const { return m_ready; }
  DisplayNode* sprite(int32_t depth, uint16_t clipDepth) {
    m_definitions.emplace_back();
    DefinitionRecord& definition = m_definitions.back();
    definition.id = static_cast<uint16_t>(m_definitions.size());
    definition.kind = DefinitionKind::kSprite;
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    if (clipDepth != 0) {
      record.flags |= PlacementFlag::kHasClipDepth;
      record.clipDepth = clipDepth;
    }
    return m_stage->placeObject(m_stage->rootNode(), record);
  }
  void draw() {
    m_stage->invalidateAll();
    m_stage->redrawDirty();
  }

 private:
  Player* m_player = Player::create(8);
  std::unique_ptr<StageView> m_stage{new StageView()};
  std::unique_ptr<PixelBuffer> m_buffer;
  std::deque<DefinitionRecord> m_definitions;
  bool m_ready = false;
};

// The seeds (tests/support/seeds) write these codes.
// ORDER: drawing list fuzz operations
enum class Operation : uint8_t {
  kMove,
  kLine,
  kCurve,
  kSolidFill,
  kGradientFill,
  kBitmapFill,
  kLineStyle,
  kFillEnd,
  kClear,
  kClone,
  kDraw,
  kMoveSprite,
  kExactBounds,
  kBatch,
};
constexpr int32_t kOperationCount = static_cast<int32_t>(Operation::kBatch) + 1;

void appendGradient(DrawingCommandList& list, Input& in) {
  const uint8_t shape = in.u8();
  const int32_t count = in.u8() % (kMostGradientStops + 1);
  uint32_t colours[kMostGradientStops];
  double alphas[kMostGradientStops];
  double ratios[kMostGradientStops];
  for (int32_t i = 0; i < count; ++i) {
    colours[i] = in.u32();
    alphas[i] = in.number();
    ratios[i] = in.number();
  }
  const Matrix2D box = in.matrix();
  const int32_t modeAndFocal = static_cast<int16_t>(in.u16());
  (void)list.appendGradientFill((shape & 1) != 0, DrawingGradientStops{count, colours, alphas, ratios}, box,
                                (shape & 2) != 0, modeAndFocal, (shape & 4) != 0);
}

void appendBitmap(DrawingCommandList& list, Input& in, Bitmaps& bitmaps) {
  const uint8_t choice = in.u8();
  const Matrix2D matrix = in.matrix();
  // Choice 0 gives a reference without a bitmap, which draws as a plain
  // fill; bit 6 clamps the bitmap, bit 7 smooths it.
  DrawingBitmapRef* ref = new FuzzBitmapRef(bitmaps.at(static_cast<int32_t>(choice % (Bitmaps::kCount + 1)) - 1));
  list.appendBitmapFill(ref, matrix, (choice & 0x40) != 0, (choice & 0x80) != 0);
}

struct Drawing {
  Stage& stage;
  Bitmaps& bitmaps;
  DisplayNode& node;
  DrawingCommandList& list;
  int32_t draws = 0;
  int32_t copies = 0;
};

// A copy of the sprite at a new depth takes a clone of its list, as a
// duplicated clip does; with memory short there is none.
void cloneIntoCopy(Drawing& d) {
  if (d.copies >= kMostCopies) return;
  DisplayNode* copy = d.stage.sprite(kFirstCopyDepth + d.copies++, 0);
  if (copy == nullptr) return;
  copy->matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 5 * kTwips * d.copies, 3 * kTwips * d.copies);
  DrawingCommandList* clone = d.list.clone(copy);
  if (clone == nullptr) return;
  require(clone->count() == d.list.count());
  copy->setDrawing(clone);
  if (copy->extras->drawing != clone) delete clone;
}

// Applies one operation; false once the input asks for nothing more.
bool apply(Operation operation, Input& in, Drawing& d) {
  DrawingCommandList* list = &d.list;
  switch (operation) {
    case Operation::kMove: {
      const int32_t x = in.coordinate(), y = in.coordinate();
      list->appendMove(x, y);
      break;
    }
    case Operation::kLine: {
      const int32_t x = in.coordinate(), y = in.coordinate();
      list->appendLine(x, y, (in.u8() & 1) == 0);
      break;
    }
    case Operation::kCurve: {
      const int32_t cx = in.coordinate(), cy = in.coordinate(), ax = in.coordinate(), ay = in.coordinate();
      list->appendCurve(cx, cy, ax, ay);
      break;
    }
    case Operation::kSolidFill: {
      const uint32_t colour = in.u32();
      list->appendSolidFill(colour & 0xFFFFFF, in.number(), (colour >> 24 & 1) != 0);
      break;
    }
    case Operation::kGradientFill: appendGradient(*list, in); break;
    case Operation::kBitmapFill: appendBitmap(*list, in, d.bitmaps); break;
    case Operation::kLineStyle: {
      const double width = in.number();
      const uint32_t colour = in.u32();
      const double alpha = in.number();
      const uint16_t flags = in.u16();
      list->appendStrokeStyle(width, colour & 0xFFFFFF, alpha, (colour >> 24 & 1) != 0, flags,
                              static_cast<int32_t>(in.u32()));
      break;
    }
    case Operation::kFillEnd: list->appendFillEnd(); break;
    case Operation::kClear:
      list->clear((in.u8() & 1) != 0 ? DrawingClear::kQuiet : DrawingClear::kInvalidate);
      require(list->count() == 0 && list->bounds().isEmpty() && list->edgeBounds().isEmpty());
      break;
    case Operation::kClone: cloneIntoCopy(d); break;
    case Operation::kDraw:
      if (d.draws++ >= kMostDraws) return false;
      d.stage.draw();
      break;
    case Operation::kMoveSprite:
      d.node.matrix = in.matrix();
      d.node.invalidate();
      break;
    case Operation::kExactBounds: {
      const Matrix2D matrix = in.matrix();
      (void)list->exactBounds(matrix);
      (void)list->boundsFor(DrawingBounds::kWithStrokes);
      break;
    }
    case Operation::kBatch: list->setLive(!list->live()); break;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  Input in(data + 1, size - 1);
  const uint8_t setup = data[0];
  Bitmaps bitmaps;
  {
    Stage stage((setup >> 5) & 3, (setup & 0x80) != 0);
    if (!stage.ready()) return 0;
    DisplayNode* node = stage.sprite(2, 0);
    DisplayNode* clip = (setup & 1) != 0 ? stage.sprite(1, kFirstCopyDepth + kMostCopies) : nullptr;
    if (node == nullptr) return 0;
    DrawingCommandList* list = new DrawingCommandList(node);
    node->setDrawing(list);
    if (node->extras->drawing != list) {
      delete list;
      return 0;
    }
    if ((setup & 2) != 0) node->setExtrasRect(IntRect{8, 24, 8, 24});
    node->matrix = Matrix2D::makeFixed(0x10000 + ((setup >> 2) & 7) * 0x4000, 0, 0, 0x10000, 0, 0);
    if (clip != nullptr) {
      DrawingCommandList* mask = new DrawingCommandList(clip);
      clip->setDrawing(mask);
      if (clip->extras->drawing != mask) {
        delete mask;
        return 0;
      }
      mask->appendSolidFill(0xFFFFFF, 100, false);
      mask->appendMove(4 * kTwips, 4 * kTwips);
      mask->appendLine(40 * kTwips, 4 * kTwips);
      mask->appendLine(20 * kTwips, 40 * kTwips);
      mask->appendFillEnd();
    }
    Drawing drawing{stage, bitmaps, *node, *list};
    for (int32_t i = 0; i < kMostCommands && !in.done(); ++i) {
      const Operation operation = static_cast<Operation>(in.u8() % kOperationCount);
      if (!apply(operation, in, drawing)) break;
    }
    if (drawing.draws < kMostDraws) stage.draw();
  }
  return 0;
}

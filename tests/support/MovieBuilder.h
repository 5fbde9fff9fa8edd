// Builds test movies in code on top of MovieWriter: the container, every
// record the reader knows, tags with short or long headers, shapes, display
// control tags, action blocks, sprites and frame labels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/IntRect.h"
#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "movie/format/MovieReader.h"
#include "movie/format/MovieWriter.h"
#include "sound/SoundInfo.h"
#include "runtime/memory/Memory.h"

// Test bytes live on the system heap, so that the engine's allocation counts
// and injected failures see only what the code under test allocates.
using ByteVector = std::vector<uint8_t>;

// Record widths: the smallest that holds the values, or a forced width.
inline constexpr int32_t kMinimalBits = -1;

// Movie coordinates of pixel measures (twenty twips a pixel): a translation
// to a pixel point and a pixel rectangle.
inline Matrix2D pixelTranslation(int32_t x, int32_t y) {
  Matrix2D m;
  m.tx = x * 20;
  m.ty = y * 20;
  return m;
}
inline IntRect pixelRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  return IntRect{x * 20, (x + width) * 20, y * 20, (y + height) * 20};
}

enum class MovieCompression {
  kPlain,  // "PMV"
  kZlib,   // "ZMV": everything after the first 8 bytes deflated
};

enum class TagHeaderForm {
  kAutomatic,  // short for bodies below 63 bytes, else long
  kShort,
  kLong,
};

enum class EndTag {
  kAppend,  // build() ends the tag stream unless it already ends
  kOmit,
};

// Bits a signed field needs for value (0 for 0).
int32_t signedBitsFor(int32_t value);

// A sound-info record with its optional fields.
struct SoundInfoRecord {
  uint8_t syncFlags = 0;
  std::optional<uint32_t> inPoint;
  std::optional<uint32_t> outPoint;
  std::optional<uint16_t> loopCount;
  std::optional<std::vector<SoundEnvelopePoint>> envelope;
};

// Writes the movie format's primitives and records.
class RecordWriter {
 public:
  MovieWriter& writer() { return m_writer; }
  const uint8_t* data() const { return m_writer.data(); }
  int32_t length() const { return m_writer.length(); }
  ByteVector bytes() const;

  void u8(uint32_t value) { m_writer.writeU8(value); }
  void u16(uint32_t value) { m_writer.writeU16(value); }
  void u32(uint32_t value) { m_writer.writeU32(value); }
  void bytes(const void* data, int32_t count) { m_writer.writeBytes(data, count); }
  void bytes(const ByteVector& data) { bytes(data.data(), static_cast<int32_t>(data.size())); }
  // Zero-terminated.
  void string(const char* text);
  // A colour word (red in bits 0-7) as R, G, B and, with alpha, A.
  void colour(uint32_t colour, AlphaForm form);

  void rect(const IntRect& rect, int32_t bits = kMinimalBits);
  // Fixed form is written; a float matrix is converted on a copy. The scale
  // and rotate parts are omitted when they are the identity's.
  void matrix(const Matrix2D& matrix, int32_t bits = kMinimalBits);
  // Multipliers and adds are written when any differs from the identity's.
  void colourTransform(const ColourTransform& transform, AlphaForm form, int32_t bits = kMinimalBits);
  void soundInfo(const SoundInfoRecord& record);

 private:
  MovieWriter m_writer;
};

// ---------------------------------------------------------------------------
// Shapes

struct GradientStop {
  uint8_t ratio = 0;
  uint32_t colour = 0;
};

// Line styles: form 0 for shapes 2, 22, 32; form 1 (one flags byte) for 67;
// form 2 (a 16-bit flags word) for 80 and 83.
enum class LineStyleForm : int {
  kPlain = 0,
  kFlagsByte = 1,
  kFlagsWord = 2,
};

// A shape with styles: fill and line style arrays and a path of edges and
// style changes. Style indexes count from 1 (0 is "none").
class ShapeBuilder {
 public:
  int addSolidFill(uint32_t colour);
  // type 0x10 linear, 0x12 radial, 0x13 focal; modes: spread and
  // interpolation in the high nibble of the count byte.
  int addGradientFill(uint8_t type, const Matrix2D& matrix, const std::vector<GradientStop>& stops,
                      uint8_t modes = 0, int16_t focalPoint = 0);
  // type 0x40..0x43.
  int addBitmapFill(uint8_t type, uint16_t bitmapId, const Matrix2D& matrix);
  // A form-0 line style, or in the flagged forms one with flags 0.
  int addLineStyle(uint16_t width, uint32_t colour);
  // Forms 1 and 2: flags (a byte in form 1), a miter when (flags & 0x30) is
  // 0x20, and a colour (flags & 8 is not supported here).
  int addLineStyle(uint16_t width, uint16_t flags, uint16_t miter, uint32_t colour);
  // Begins new style arrays at the next style change (shape 22 and later).
  void newStyles();

  void setFill0(int index);
  void setFill1(int index);
  void setLine(int index);
  void moveTo(int32_t x, int32_t y);
  void lineTo(int32_t x, int32_t y);
  void curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y);
  // A closed rectangle path in the current styles.
  void rectangle(const IntRect& rect);

  // Bounds of every point of the path.
  IntRect bounds() const { return m_bounds; }
  int edgeCount() const { return m_edgeCount; }

  void write(RecordWriter* out, AlphaForm colours, LineStyleForm lineForm) const;

 private:
  struct FillStyle {
    uint8_t type = 0;
    uint32_t colour = 0;
    Matrix2D matrix;
    std::vector<GradientStop> stops;
    uint8_t modes = 0;
    int16_t focalPoint = 0;
    uint16_t bitmapId = 0;
  };
  struct LineStyle {
    uint16_t width = 0;
    uint16_t flags = 0;
    uint16_t miter = 0;
    uint32_t colour = 0;
  };
  struct StyleSet {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
  };
  enum class RecordKind { kStyleChange, kStraight, kCurve };
  struct Record {
    RecordKind kind = RecordKind::kStyleChange;
    // Style change: which fields it carries.
    bool hasMove = false;
    bool hasFill0 = false;
    bool hasFill1 = false;
    bool hasLine = false;
    int newStyleSet = -1;  // index into m_styleSets, or -1
    int32_t x = 0, y = 0;  // move target, or edge deltas
    int32_t controlX = 0, controlY = 0;  // curve control deltas
    int fill0 = 0, fill1 = 0, line = 0;
  };

  struct StyleBits {
    int32_t fill = 0;
    int32_t line = 0;
  };

  StyleSet& currentSet() { return m_styleSets.back(); }
  void writeStyleChange(RecordWriter* out, const Record& r, AlphaForm colours, LineStyleForm lineForm,
                        StyleBits* bits) const;
  static void writeEdge(MovieWriter* w, const Record& r);
  Record& pendingStyleChange();
  void addPoint(int32_t x, int32_t y);
  static void writeStyles(RecordWriter* out, const StyleSet& set, AlphaForm colours, LineStyleForm lineForm);
  static void writeFillStyle(RecordWriter* out, const FillStyle& fill, AlphaForm colours);
  static int32_t indexBits(size_t count);

  std::vector<StyleSet> m_styleSets = std::vector<StyleSet>(1);
  std::vector<Record> m_records;
  bool m_styleChangeOpen = false;
  int32_t m_x = 0;
  int32_t m_y = 0;
  IntRect m_bounds;
  int m_edgeCount = 0;
};

// ---------------------------------------------------------------------------
// Timelines

// The optional fields of place tags 26 and 70; each present field sets its
// flag bit.
struct Placement {
  uint16_t depth = 1;
  bool move = false;
  std::optional<uint16_t> id;
  std::optional<Matrix2D> matrix;
  std::optional<ColourTransform> colourTransform;  // written with alpha
  std::optional<uint16_t> ratio;
  const char* name = nullptr;
  std::optional<uint16_t> clipDepth;
  std::optional<ByteVector> filters;  // tag 70 only: the whole filter list
  std::optional<uint8_t> blendMode;   // tag 70 only
  std::optional<uint8_t> cacheAsBitmap;  // tag 70 only
  std::optional<ByteVector> clipActions;  // to the tag end

  uint8_t flags() const;
  uint8_t flags2() const;

  // A new placement of the definition id at depth, named name (null: no name).
  static Placement of(uint16_t id, uint16_t depth, const char* name) {
    Placement placement;
    placement.id = id;
    placement.depth = depth;
    placement.name = name;
    return placement;
  }
};

// One character record of a button definition.
struct ButtonCharacter {
  uint8_t states = 0;  // the state bits: 0x01 up, 0x02 over, 0x04 down, 0x08 hit area
  uint16_t id = 0;
  uint16_t depth = 1;
  Matrix2D matrix;
  // The second form only (written with alpha, the identity when absent).
  std::optional<ColourTransform> colourTransform;
  std::optional<ByteVector> filters;  // the whole filter list; sets flag 0x10
  std::optional<uint8_t> blendMode;   // sets flag 0x20
};

// One condition record of the second form: the condition bits (bit n is
// transition n, bits 9-15 a key code) and its actions.
struct ButtonActionCondition {
  uint16_t conditions = 0;
  ByteVector actions;
};

// A tag stream with its frames: the root timeline's or a sprite's.
class TimelineBuilder {
 public:
  void tag(int32_t code, const uint8_t* body, int32_t length, TagHeaderForm form = TagHeaderForm::kAutomatic);
  void tag(int32_t code, const RecordWriter& body, TagHeaderForm form = TagHeaderForm::kAutomatic) {
    tag(code, body.data(), body.length(), form);
  }
  void tag(int32_t code, const ByteVector& body, TagHeaderForm form = TagHeaderForm::kAutomatic) {
    tag(code, body.data(), static_cast<int32_t>(body.size()), form);
  }
  void emptyTag(int32_t code, TagHeaderForm form = TagHeaderForm::kAutomatic) { tag(code, nullptr, 0, form); }
  // Bytes appended to the stream as they are, for damaged tags.
  void rawBytes(const ByteVector& bytes);

  void showFrame();
  void frameLabel(const char* label);
  void end();
  void backgroundColour(uint32_t colour);
  void fileAttributes(uint32_t flags);
  void doAction(const ByteVector& actions);
  void initActions(uint16_t spriteId, const ByteVector& actions);
  void startSound(uint16_t soundId, const SoundInfoRecord& info);

  // Tags 2, 22 and 32 (bounds from the path unless given); 83 adds edge
  // bounds and a flags byte.
  void defineShape(int32_t code, uint16_t id, const ShapeBuilder& shape, const IntRect* bounds = nullptr);
  void defineSprite(uint16_t id, const TimelineBuilder& sprite);
  // Tag 7: the records, their end byte, then the actions of the release
  // over the button (taken as they are: end them with a zero opcode).
  void defineButton(uint16_t id, const std::vector<ButtonCharacter>& records, const ByteVector& actions);
  // Tag 34: the track-as-menu flags byte, the offset of the first
  // condition record, the records, their end byte and the conditions.
  void defineButton2(uint16_t id, uint8_t flags, const std::vector<ButtonCharacter>& records,
                     const std::vector<ButtonActionCondition>& conditions);
  // Tag 17: four sound ids (0: none), each followed by its sound-info
  // record when not 0.
  struct ButtonSound {
    uint16_t id = 0;
    SoundInfoRecord info;
  };
  void buttonSounds(uint16_t buttonId, const ButtonSound (&sounds)[4]);
  // Tag 23: one colour transform without alpha per record of a tag-7 button.
  void buttonColours(uint16_t buttonId, const std::vector<ColourTransform>& transforms);

  // Tag 4; the colour transform (without alpha) only when given.
  void placeObject(uint16_t id, uint16_t depth, const Matrix2D& matrix, const ColourTransform* colour = nullptr);
  // Tag 26.
  void placeObject2(const Placement& placement);
  // Tag 70.
  void placeObject3(const Placement& placement);
  // Tag 26 with the move flag and a new matrix.
  void moveObject(uint16_t depth, const Matrix2D& matrix);
  // Tag 5.
  void removeObject(uint16_t id, uint16_t depth);
  // Tag 28.
  void removeObject2(uint16_t depth);

  int32_t frameCount() const { return m_frameCount; }
  bool hasEnded() const { return m_ended; }
  const RecordWriter& tags() const { return m_tags; }

 private:
  RecordWriter m_tags;
  int32_t m_frameCount = 0;
  bool m_ended = false;
};

// A whole movie: header fields and the root timeline.
class MovieBuilder : public TimelineBuilder {
 public:
  explicit MovieBuilder(int version = 8, IntRect frame = {0, 11000, 0, 8000}, uint16_t frameRate = 0x0C00)
      : m_version(version), m_frame(frame), m_frameRate(frameRate) {}

  // The header's frame count; by default the shown frames.
  void setFrameCount(uint16_t count) { m_declaredFrames = count; }
  // The header's length field; by default the true length of the plain movie.
  void setDeclaredLength(uint32_t length) { m_declaredLength = length; }

  ByteVector build(MovieCompression compression = MovieCompression::kPlain, EndTag endTag = EndTag::kAppend) const;

  // Offset of the first tag in the plain movie.
  int32_t headerLength() const;

 private:
  int m_version;
  IntRect m_frame;
  uint16_t m_frameRate;
  std::optional<uint16_t> m_declaredFrames;
  std::optional<uint32_t> m_declaredLength;
};

// Deflates data with zlib (allocating through the engine allocator).
ByteVector deflateBytes(const uint8_t* data, int32_t length);

// ShapeParser: reads a shape's, morph shape's or glyph's style arrays and
// records from the movie data into fill nodes, rasterizer edges and strokes.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "movie/format/MovieReader.h"
#include "render/EdgeBuilder.h"
#include "render/Stroker.h"

class DisplayNode;
class MovieInstance;
class Rasterizer;
struct FillNode;
struct NineGrid;
struct RasterEdge;
struct DefinitionRecord;
struct BitmapRecord;

// Whether line styles become strokes.
enum class StrokeMode : uint8_t { kOff, kOn };

// What a bitmap fill asks of the movie model: the decoded image of a bitmap
// definition (kind 1), or null when it has none (the fill is drawn red).
class ShapeBitmapSource {
 public:
  virtual BitmapRecord* bitmapOf(DefinitionRecord& bitmapDefinition) = 0;

 protected:
  ~ShapeBitmapSource() = default;
};

// Where the built objects go and how they are drawn.
struct ShapeTarget {
  Rasterizer* rasterizer = nullptr;  //!< the fills belong to it (its factor, its target)
  EdgeTarget edges;                  //!< edge pool, running version, factor
  bool version8Context = false;      //!< float matrices and products
  ShapeBitmapSource* bitmaps = nullptr;  //!< may be null: bitmap fills are red
};

// A local of the caller. The fills it made stay on its fill list until the
// caller takes them; the destructor frees whatever was not taken.
class ShapeParser {
 public:
  // data/length: the shape's bytes (the definition's data, the records that
  // follow its header); version: the defining movie's.
  ShapeParser(MovieInstance* movie, const uint8_t* data, int32_t length, int32_t version, const Matrix2D& baseMatrix,
              const ShapeTarget& target);
  ~ShapeParser();
  ShapeParser(const ShapeParser&) = delete;
  ShapeParser& operator=(const ShapeParser&) = delete;

  // The style variant of a definition's tag code (alpha colours, line-style form).
  void setStyleVariant(int32_t tagCode);

  // ---- Set by the caller before building ----
  ColourTransform colourTransform;  //!< identity unless set
  uint16_t morphRatio = 0;
  const NineGrid* grid = nullptr;   //!< maps points and stroke widths when set
  IntRect* boundsOut = nullptr;     //!< receives the built edges' device bounds when set
  DisplayNode* node = nullptr;      //!< the node being built, or null
  bool glyphMode = false;           //!< single-fill edges use the winding rule
  FillNode* maskFill = nullptr;     //!< a clipping layer: every fill style becomes this mask

  // Styles, then records; withStyles false reads a glyph (two 4-bit counts,
  // no style arrays, every fill the caller's glyphFill). The edges are
  // pushed onto *edges. False when the data was malformed (what was built
  // stays built).
  bool buildEdges(RasterEdge** edges, bool withStyles, StrokeMode strokes, FillNode* glyphFill = nullptr);
  // A morph shape at morphRatio.
  bool buildMorphEdges(RasterEdge** edges, StrokeMode strokes);
  // The fills made, newest first, each numbered by build order; the parser
  // no longer owns them.
  FillNode* takeFills();
  // Every fill-style slot points at mask (when given); every line style's
  // stroke entry is cleared.
  void resetStyleFills(FillNode* mask);
  bool hasError() const { return m_reader.hasError(); }

 private:
  // Style arrays hold this many entries in place; larger ones are allocated.
  static constexpr int32_t kInlineFills = 256;
  static constexpr int32_t kInlineLines = 128;
  // The miter limit of a line style that gives none: three line widths, 8.8.
  static constexpr uint16_t kDefaultMiterLimit = 0x300;

  // One line style: its fill, its width in device sub-pixels, its miter
  // limit (8.8 line widths) and its stroke flags.
  struct LineEntry {
    FillNode* fill = nullptr;
    int32_t width = 0;
    uint16_t miter = 0;
    uint16_t flags = 0;
  };

  // How line styles are stored: widths only; one flags byte; a flags word.
  enum class LineStyleForm : uint8_t { kPlain, kFlagsByte, kFlagsWord };
  // Which rule turns a flagged line width into device sub-pixels.
  enum class ShapeForm : uint8_t { kShape, kMorph };

  // The state of one record stream: its index widths and its pen.
  struct RecordCursor {
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    IntPoint point;  //!< shape twips
  };
  enum class RecordKind : uint8_t { kEdge, kStyleChange, kEnd };
  // One record: a segment in shape twips (a line keeps the midpoint of its
  // ends as control), or a style change's flags and raw indexes.
  struct ShapeRecord {
    QuadCurve segment;
    uint32_t flags = 0;
    uint32_t fill0 = 0;
    uint32_t fill1 = 0;
    uint32_t line = 0;
  };
  // The edge builder and stroker of one build.
  struct Outline {
    EdgeBuilder builder;
    Stroker stroker;
    bool stroking = false;
    Outline(const EdgeTarget& target, RasterEdge** edges);
  };

  // ---- Style arrays (ShapeParserStyles.cpp) ----
  [[nodiscard]] bool readStyles();
  [[nodiscard]] bool readMorphStyles();
  [[nodiscard]] bool readFillArray(ShapeForm form);
  [[nodiscard]] bool beginLineArray(int32_t* count);
  // A clipping layer's mask in every fill slot; no strokes when they are off.
  void finishStyleArrays();
  [[nodiscard]] bool readStyleCount(int32_t escapeMinimum, int32_t* count);
  [[nodiscard]] bool reserveFillTable(int32_t entries);
  [[nodiscard]] bool reserveLineTable(int32_t entries);
  // A fill node at the given depth on the fill list; null when memory fails.
  FillNode* newStyleFill(int32_t depth);
  // Line style j with a new fill at its depth and the default miter; null
  // (the data marked malformed) when memory fails.
  LineEntry* startLineEntry(int32_t j);
  uint16_t readLineFlags();
  int32_t lineWidth(int32_t width, uint16_t flags, ShapeForm form) const;
  void readIndexBits(MovieReader& reader, RecordCursor& cursor);

  // ---- Fill styles (ShapeParserFillStyles.cpp) ----
  [[nodiscard]] bool readFillStyle(FillNode& fill);
  [[nodiscard]] bool readMorphFillStyle(FillNode& fill);
  uint32_t readColour(MovieReader& reader);
  uint32_t transformedColour(uint32_t colour) const;
  void setSolidColour(FillNode& fill, uint32_t colour);
  void setGradient(FillNode& fill, uint32_t type, const GradientStops& stops, int16_t focal,
                   const Matrix2D& matrix);
  void setBitmap(FillNode& fill, uint8_t type, uint16_t bitmapId, const Matrix2D& matrix);
  int32_t morphValue(int32_t start, int32_t end) const;

  // ---- Records (ShapeParserRecords.cpp) ----
  static RecordKind readRecord(MovieReader& reader, RecordCursor& cursor, ShapeRecord* record);
  // Applies a style change of the main stream; false ends the shape.
  [[nodiscard]] bool applyStyleChange(const ShapeRecord& record, Outline& outline);
  FillNode* styleFill(uint32_t index) const;
  void beginStroke(Outline& outline);
  void addSegment(const QuadCurve& segment, Outline& outline);
  IntPoint devicePoint(IntPoint point) const;
  void finishBuild(RasterEdge** edges, RasterEdge* before, Outline& outline);

  // ---- Fill preparation (ShapeParserFillPreparation.cpp) ----
  // The device-to-fill matrix of a gradient or bitmap fill made from its
  // matrix in shape space, then the spans when the rasterizer has a target.
  void prepareFill(FillNode& fill, const Matrix2D& fillMatrix);
  void prepareSpansIfBound(FillNode& fill);
  int32_t aaFactor() const;

  MovieReader m_reader;
  MovieInstance* m_movie = nullptr;
  const uint8_t* m_data = nullptr;
  int32_t m_length = 0;
  int32_t m_version = 0;
  Matrix2D m_baseMatrix;  //!< shape twips to device sub-pixels
  ShapeTarget m_target;
  FillNode* m_fills = nullptr;  //!< newest first, owned until taken
  int32_t m_baseDepth = 0;
  int32_t m_fillCount = 0;
  int32_t m_lineCount = 0;
  FillNode* m_fillInline[kInlineFills] = {};
  FillNode** m_fillTable = m_fillInline;
  int32_t m_fillCapacity = kInlineFills;
  LineEntry m_lineInline[kInlineLines] = {};
  LineEntry* m_lineTable = m_lineInline;
  int32_t m_lineCapacity = kInlineLines;
  AlphaForm m_alpha = AlphaForm::kWithoutAlpha;
  LineStyleForm m_lineForm = LineStyleForm::kPlain;
  RecordCursor m_cursor;
  uint32_t m_lineIndex = 0;
  uint32_t m_fill0Index = 0;
  uint32_t m_fill1Index = 0;
  StrokeMode m_strokes = StrokeMode::kOn;
  bool m_glyph = false;           //!< no style arrays: every fill is m_glyphFill
  FillNode* m_glyphFill = nullptr;
};

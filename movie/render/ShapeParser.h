// ShapeParser: reads a shape's, morph shape's or glyph's style arrays and
// records from the movie data into fill nodes, rasterizer edges and strokes.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "movie/format/MovieReader.h"
#include "render/EdgeBuilder.h"

class DisplayNode;
class MovieInstance;
class Rasterizer;
struct FillNode;
struct NineGrid;
struct RasterEdge;
struct DefinitionRecord;
class BitmapRecord;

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
  MovieReader m_reader;
  // The helper that owns this file adds the parser's state here.
};

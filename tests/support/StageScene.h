// StageScene: a scene of shapes, sprites and placements described once,
// written as a movie through the test builders and drawn by cairo from the
// same description, so the engine's frames can be compared with an
// independent rendering.
#pragma once

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/ColourTransform.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "render/Stroker.h"
#include "tests/support/MorphShapeBuilder.h"
#include "tests/support/MovieBuilder.h"

namespace stage_scene {

inline constexpr int32_t kTwips = 20;
// Half a sub-row of the finest anti-aliasing (4 sub-rows a pixel), in pixels.
inline constexpr double kSampleShift = 0.5 / 4;

// A straight (not premultiplied) colour.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  // The colour word of the movie records: red in bits 0-7, alpha in 24-31.
  uint32_t word() const {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
  }
};

struct Stop {
  uint8_t ratio = 0;
  Rgba colour;
};

enum class PaintKind : uint8_t { kSolid, kLinear, kRadial, kFocal, kMissingBitmap };

struct Fill {
  PaintKind kind = PaintKind::kSolid;
  Rgba colour;                // solid fills
  Matrix2D matrix;            // gradient square (-16384..16384) and bitmap space to shape space
  std::vector<Stop> stops;    // gradients, pad spread, straight interpolation
  int16_t focal = 0;          // 8.8, -1..1 of the radius along x
  uint16_t bitmapId = 0;      // a bitmap fill naming no bitmap definition
};

struct Line {
  uint16_t width = 20;        // twips
  Rgba colour;
  StrokeJoin join = StrokeJoin::kRound;
  StrokeCap cap = StrokeCap::kRound;  // both ends
  uint16_t miter = 3 << 8;    // 8.8 miter limit of miter joins
};

struct Point {
  int32_t x = 0, y = 0;  // twips
};

struct Segment {
  bool curve = false;
  Point control;  // curves only
  Point to;
};

// A path from its start; closed when its last point is its start.
struct Contour {
  Point start;
  std::vector<Segment> segments;
  bool closed() const { return !segments.empty() && segments.back().to.x == start.x && segments.back().to.y == start.y; }
};

// A shape with at most one fill (on every contour, so overlapping contours
// cut holes: the even-odd rule) and at most one line (drawn above the fill).
struct Shape {
  uint16_t id = 0;
  std::optional<Fill> fill;
  std::optional<Line> line;
  std::vector<Contour> contours;
};

// A morph shape: a solid fill and the start and end paths, contour for
// contour and edge for edge alike (only the points differ).
struct Morph {
  uint16_t id = 0;
  Rgba startColour, endColour;
  std::vector<Contour> start, end;
};

// One placement of a shape, morph shape or sprite.
struct Item {
  uint16_t id = 0;
  uint16_t depth = 1;
  Matrix2D matrix;
  std::optional<ColourTransform> colour;
  uint16_t ratio = 0;      // morph shapes: 0 the start, 65535 the end
  uint16_t clipDepth = 0;  // a clip layer: clips the items above it up to this depth
  uint8_t blend = 0;       // a blend mode of the place flag 0x200 (0: none written)
};

struct Sprite {
  uint16_t id = 0;
  std::vector<Item> items;
  std::optional<IntRect> grid;  // the nine-region scaling grid, sprite space
};

struct Scene {
  int32_t width = 0;   // pixels
  int32_t height = 0;
  Rgba background{255, 255, 255, 255};
  std::vector<Shape> shapes;
  std::vector<Morph> morphs;
  std::vector<Sprite> sprites;
  std::vector<Item> items;  // the root's

  const Shape* shape(uint16_t id) const {
    for (const Shape& s : shapes) {
      if (s.id == id) return &s;
    }
    return nullptr;
  }
  const Morph* morph(uint16_t id) const {
    for (const Morph& m : morphs) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }
  const Sprite* sprite(uint16_t id) const {
    for (const Sprite& s : sprites) {
      if (s.id == id) return &s;
    }
    return nullptr;
  }
};

// ---- Building blocks -------------------------------------------------------

inline Matrix2D translation(double x, double y) {
  return Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, static_cast<int32_t>(x), static_cast<int32_t>(y));
}
// x' = a x + c y + tx, y' = b x + d y + ty; elements as 16.16.
inline Matrix2D affine(double a, double b, double c, double d, double tx, double ty) {
  auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
  return Matrix2D::makeFixed(fixed(a), fixed(b), fixed(c), fixed(d), static_cast<int32_t>(tx), static_cast<int32_t>(ty));
}
inline Matrix2D rotationScale(double degrees, double sx, double sy, double tx, double ty) {
  const double r = degrees * M_PI / 180.0;
  return affine(sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), tx, ty);
}

// A shape filled with one colour.
inline Shape solidShape(uint16_t id, Rgba colour, std::vector<Contour> contours) {
  Shape s;
  s.id = id;
  s.fill = Fill{};
  s.fill->colour = colour;
  s.contours = std::move(contours);
  return s;
}
// A shape drawn by one line style only (miter limit 4).
inline Shape strokedShape(uint16_t id, Contour contour, uint16_t width, StrokeJoin join, StrokeCap cap, Rgba colour) {
  Shape s;
  s.id = id;
  Line l;
  l.width = width;
  l.join = join;
  l.cap = cap;
  l.colour = colour;
  l.miter = 4 << 8;
  s.line = l;
  s.contours = {std::move(contour)};
  return s;
}
// A morph from a square with a curved top to a leaning diamond with its
// curve bent the other way.
inline Morph curvedSquareToDiamond(uint16_t id, Rgba startColour, Rgba endColour) {
  Morph morph;
  morph.id = id;
  morph.startColour = startColour;
  morph.endColour = endColour;
  Contour square;
  square.start = {0, 0};
  square.segments = {{true, {300, -200}, {600, 0}}, {false, {}, {600, 600}}, {false, {}, {0, 600}}, {false, {}, {0, 0}}};
  Contour diamond;
  diamond.start = {300, -100};
  diamond.segments = {{true, {500, 200}, {800, 300}}, {false, {}, {300, 800}}, {false, {}, {-100, 300}},
                      {false, {}, {300, -100}}};
  morph.start = {square};
  morph.end = {diamond};
  return morph;
}
// An item of the display list: a definition placed at a depth.
inline Item place(uint16_t id, uint16_t depth, const Matrix2D& matrix) {
  Item item;
  item.id = id;
  item.depth = depth;
  item.matrix = matrix;
  return item;
}

inline Contour rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Contour c;
  c.start = {x0, y0};
  c.segments = {{false, {}, {x1, y0}}, {false, {}, {x1, y1}}, {false, {}, {x0, y1}}, {false, {}, {x0, y0}}};
  return c;
}
inline Contour polygon(const std::vector<Point>& points, bool close = true) {
  Contour c;
  c.start = points.front();
  for (size_t i = 1; i < points.size(); ++i) c.segments.push_back({false, {}, points[i]});
  if (close) c.segments.push_back({false, {}, points.front()});
  return c;
}
// A circle of four quadratic arcs... eight, so it stays close to round.
inline Contour circle(int32_t cx, int32_t cy, int32_t radius) {
  Contour c;
  const int n = 8;
  const double half = M_PI / n;
  const double controlRadius = radius / std::cos(half);
  c.start = {cx + radius, cy};
  for (int i = 1; i <= n; ++i) {
    const double mid = (2 * i - 1) * half, end = 2 * i * half;
    Segment s;
    s.curve = true;
    s.control = {cx + static_cast<int32_t>(std::lround(controlRadius * std::cos(mid))),
                 cy + static_cast<int32_t>(std::lround(controlRadius * std::sin(mid)))};
    s.to = i == n ? c.start
                  : Point{cx + static_cast<int32_t>(std::lround(radius * std::cos(end))),
                          cy + static_cast<int32_t>(std::lround(radius * std::sin(end)))};
    c.segments.push_back(s);
  }
  return c;
}

inline ColourTransform colourTransform(int16_t rm, int16_t gm, int16_t bm, int16_t am, int16_t ra, int16_t ga,
                                       int16_t ba, int16_t aa) {
  ColourTransform t;
  t.red = {rm, ra};
  t.green = {gm, ga};
  t.blue = {bm, ba};
  t.alpha = {am, aa};
  t.updateFlags();
  return t;
}

// ---- The movie --------------------------------------------------------------

// The bounds of a shape's points, grown by what its line may reach.
inline IntRect shapeBounds(const Shape& shape) {
  int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
  auto add = [&](Point p) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x), ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  };
  for (const Contour& c : shape.contours) {
    add(c.start);
    for (const Segment& s : c.segments) {
      if (s.curve) add(s.control);
      add(s.to);
    }
  }
  // Square caps reach half the width times the square root of 2 beyond an
  // end, miter joins up to the limit times half the width.
  int32_t half = 0;
  if (shape.line) {
    const double reach = shape.line->join == StrokeJoin::kMiter ? std::max(1.5, shape.line->miter / 256.0) : 1.5;
    half = static_cast<int32_t>(std::ceil(shape.line->width / 2.0 * reach));
  }
  return IntRect{xmin - half, xmax + half, ymin - half, ymax + half};
}

inline void defineShape(TimelineBuilder& out, const Shape& shape) {
  ShapeBuilder builder;
  int fill = 0, line = 0;
  if (shape.fill) {
    const Fill& f = *shape.fill;
    std::vector<GradientStop> stops;
    for (const Stop& s : f.stops) stops.push_back({s.ratio, s.colour.word()});
    switch (f.kind) {
      case PaintKind::kSolid: fill = builder.addSolidFill(f.colour.word()); break;
      case PaintKind::kLinear: fill = builder.addGradientFill(0x10, f.matrix, stops); break;
      case PaintKind::kRadial: fill = builder.addGradientFill(0x12, f.matrix, stops); break;
      case PaintKind::kFocal: fill = builder.addGradientFill(0x13, f.matrix, stops, 0, f.focal); break;
      case PaintKind::kMissingBitmap: fill = builder.addBitmapFill(0x41, f.bitmapId, f.matrix); break;
    }
  }
  if (shape.line) {
    const Line& l = *shape.line;
    line = builder.addLineStyle(l.width, strokeFlags(l.join, l.cap, l.cap), l.miter, l.colour.word());
  }
  for (const Contour& c : shape.contours) {
    if (fill != 0) builder.setFill1(fill);
    if (line != 0) builder.setLine(line);
    builder.moveTo(c.start.x, c.start.y);
    for (const Segment& s : c.segments) {
      if (s.curve) {
        builder.curveTo(s.control.x, s.control.y, s.to.x, s.to.y);
      } else {
        builder.lineTo(s.to.x, s.to.y);
      }
    }
  }
  const IntRect bounds = shapeBounds(shape);
  out.defineShape(83, shape.id, builder, &bounds);
}

inline void defineMorph(TimelineBuilder& out, const Morph& morph) {
  MorphShapeBuilder builder;
  const int fill = builder.addSolidFill(morph.startColour.word(), morph.endColour.word());
  auto trace = [](MorphPath& path, const std::vector<Contour>& contours, int fillIndex) {
    for (const Contour& c : contours) {
      if (fillIndex != 0) path.setFill1(fillIndex);
      path.moveTo(c.start.x, c.start.y);
      for (const Segment& s : c.segments) {
        if (s.curve) {
          path.curveTo(s.control.x, s.control.y, s.to.x, s.to.y);
        } else {
          path.lineTo(s.to.x, s.to.y);
        }
      }
    }
  };
  trace(builder.start(), morph.start, fill);
  trace(builder.end(), morph.end, 0);
  defineMorphShape(out, 46, morph.id, builder);
}

// The morph's shape at a ratio: every point and the colour go from start
// to end by ratio / 65536, rounded.
inline Shape morphAt(const Morph& morph, uint16_t ratio) {
  auto mix = [ratio](int32_t a, int32_t b) {
    return a + static_cast<int32_t>(std::lround(static_cast<double>(b - a) * ratio / 65536.0));
  };
  auto point = [&](Point a, Point b) { return Point{mix(a.x, b.x), mix(a.y, b.y)}; };
  Shape s;
  s.id = morph.id;
  s.fill = Fill{};
  const Rgba a = morph.startColour, b = morph.endColour;
  s.fill->colour = Rgba{static_cast<uint8_t>(mix(a.r, b.r)), static_cast<uint8_t>(mix(a.g, b.g)),
                        static_cast<uint8_t>(mix(a.b, b.b)), static_cast<uint8_t>(mix(a.a, b.a))};
  for (size_t i = 0; i < morph.start.size(); ++i) {
    const Contour& c0 = morph.start[i];
    const Contour& c1 = morph.end[i];
    Contour c;
    c.start = point(c0.start, c1.start);
    for (size_t k = 0; k < c0.segments.size(); ++k) {
      const Segment& s0 = c0.segments[k];
      const Segment& s1 = c1.segments[k];
      c.segments.push_back({s0.curve || s1.curve, point(s0.curve ? s0.control : s0.to, s1.curve ? s1.control : s1.to),
                            point(s0.to, s1.to)});
    }
    s.contours.push_back(c);
  }
  return s;
}

inline void placeItem(TimelineBuilder& out, const Item& item) {
  Placement p;
  p.depth = item.depth;
  p.id = item.id;
  p.matrix = item.matrix;
  p.colourTransform = item.colour;
  if (item.ratio != 0) p.ratio = item.ratio;
  if (item.clipDepth != 0) p.clipDepth = item.clipDepth;
  if (item.blend != 0) {
    p.blendMode = item.blend;
    out.placeObject3(p);
  } else {
    out.placeObject2(p);
  }
}

// The scaling-grid tag of a definition.
inline void scalingGrid(TimelineBuilder& out, uint16_t id, const IntRect& grid) {
  RecordWriter body;
  body.u16(id);
  body.rect(grid);
  out.tag(78, body);
}

// A movie of the frames: definitions and placements from the first frame;
// each later frame moves the root items whose matrix changed (the frames
// share their definitions and items, only root matrices differ).
inline ByteVector movieOf(const std::vector<Scene>& frames) {
  const Scene& first = frames.front();
  MovieBuilder builder(8, IntRect{0, first.width * kTwips, 0, first.height * kTwips});
  builder.backgroundColour(first.background.word());
  for (const Shape& shape : first.shapes) defineShape(builder, shape);
  for (const Morph& morph : first.morphs) defineMorph(builder, morph);
  for (const Sprite& sprite : first.sprites) {
    TimelineBuilder timeline;
    for (const Item& item : sprite.items) placeItem(timeline, item);
    timeline.showFrame();
    timeline.end();
    builder.defineSprite(sprite.id, timeline);
    if (sprite.grid) scalingGrid(builder, sprite.id, *sprite.grid);
  }
  for (const Item& item : first.items) placeItem(builder, item);
  builder.showFrame();
  for (size_t f = 1; f < frames.size(); ++f) {
    for (size_t i = 0; i < frames[f].items.size(); ++i) {
      const Item& item = frames[f].items[i];
      if (!(item.matrix == frames[f - 1].items[i].matrix)) builder.moveObject(item.depth, item.matrix);
    }
    builder.showFrame();
  }
  return builder.build();
}
inline ByteVector movieOf(const Scene& scene) { return movieOf(std::vector<Scene>{scene}); }

// ---- cairo's side -------------------------------------------------------------
#if ENGINE_HAVE_CAIRO

// The colour through the transforms, innermost first: each channel times
// its multiplier / 256 plus its add, held to 0..255.
inline Rgba transformed(Rgba c, const std::vector<ColourTransform>& chain) {
  for (const ColourTransform& t : chain) {
    auto apply = [](uint8_t v, const ColourPair& p) {
      const int value = v * p.multiplier / 256 + p.add;
      return static_cast<uint8_t>(std::clamp(value, 0, 255));
    };
    c = Rgba{apply(c.r, t.red), apply(c.g, t.green), apply(c.b, t.blue), apply(c.a, t.alpha)};
  }
  return c;
}

inline cairo_matrix_t cairoMatrix(const Matrix2D& m) {
  cairo_matrix_t out;
  cairo_matrix_init(&out, m.getA(), m.getB(), m.getC(), m.getD(), m.tx, m.ty);
  return out;
}

inline void setColour(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

inline void tracePath(cairo_t* cr, const Shape& shape) {
  cairo_new_path(cr);
  for (const Contour& c : shape.contours) {
    cairo_move_to(cr, c.start.x, c.start.y);
    double x = c.start.x, y = c.start.y;
    for (const Segment& s : c.segments) {
      if (s.curve) {
        // The quadratic as a cubic.
        const double c1x = x + 2.0 / 3.0 * (s.control.x - x), c1y = y + 2.0 / 3.0 * (s.control.y - y);
        const double c2x = s.to.x + 2.0 / 3.0 * (s.control.x - s.to.x), c2y = s.to.y + 2.0 / 3.0 * (s.control.y - s.to.y);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, s.to.x, s.to.y);
      } else {
        cairo_line_to(cr, s.to.x, s.to.y);
      }
      x = s.to.x, y = s.to.y;
    }
    if (c.closed()) cairo_close_path(cr);
  }
}

inline cairo_pattern_t* fillPattern(const Fill& fill, const std::vector<ColourTransform>& chain) {
  cairo_pattern_t* pattern = nullptr;
  switch (fill.kind) {
    case PaintKind::kSolid: {
      const Rgba c = transformed(fill.colour, chain);
      return cairo_pattern_create_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }
    case PaintKind::kMissingBitmap: return cairo_pattern_create_rgba(1, 0, 0, 1);
    case PaintKind::kLinear: pattern = cairo_pattern_create_linear(-16384, 0, 16384, 0); break;
    case PaintKind::kRadial: pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384); break;
    case PaintKind::kFocal:
      pattern = cairo_pattern_create_radial(fill.focal / 256.0 * 16384, 0, 0, 0, 0, 16384);
      break;
  }
  for (const Stop& s : fill.stops) {
    const Rgba c = transformed(s.colour, chain);
    cairo_pattern_add_color_stop_rgba(pattern, s.ratio / 255.0, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

// The engine takes a pixel's gradient colour at the pixel's top-left
// corner, cairo at its centre; cairo's drawing also lies kSampleShift lower.
// The pattern is moved so that cairo's pixel centres read the colours at
// the engine's sampling points: user space to device space (ctm), back by
// the offset, to user space again, then into the gradient square.
inline void placeGradient(cairo_t* cr, cairo_pattern_t* pattern, const Fill& fill) {
  cairo_matrix_t ctm, back, gradient, out;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_t inverse = ctm;
  cairo_matrix_invert(&inverse);
  cairo_matrix_init_translate(&back, -0.5, -(0.5 - kSampleShift));
  gradient = cairoMatrix(fill.matrix);
  cairo_matrix_invert(&gradient);
  cairo_matrix_multiply(&out, &ctm, &back);
  cairo_matrix_multiply(&out, &out, &inverse);
  cairo_matrix_multiply(&out, &out, &gradient);
  cairo_pattern_set_matrix(pattern, &out);
}

inline cairo_operator_t blendOperator(uint8_t mode) {
  switch (mode) {
    case 3: return CAIRO_OPERATOR_MULTIPLY;
    case 4: return CAIRO_OPERATOR_SCREEN;
    case 5: return CAIRO_OPERATOR_LIGHTEN;
    case 6: return CAIRO_OPERATOR_DARKEN;
    case 7: return CAIRO_OPERATOR_DIFFERENCE;
    case 8: return CAIRO_OPERATOR_ADD;
    case 13: return CAIRO_OPERATOR_OVERLAY;
    case 14: return CAIRO_OPERATOR_HARD_LIGHT;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// Draws scenes by walking the same description the movie was written from.
class CairoPainter {
 public:
  explicit CairoPainter(const Scene& scene) : m_scene(scene) {}

  void drawShape(cairo_t* cr, const Shape& shape, const std::vector<ColourTransform>& chain) {
    if (shape.fill) {
      tracePath(cr, shape);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_pattern_t* pattern = fillPattern(*shape.fill, chain);
      const PaintKind kind = shape.fill->kind;
      if (kind == PaintKind::kLinear || kind == PaintKind::kRadial || kind == PaintKind::kFocal) {
        placeGradient(cr, pattern, *shape.fill);
      }
      cairo_set_source(cr, pattern);
      cairo_fill(cr);
      cairo_pattern_destroy(pattern);
    }
    if (shape.line) {
      const Line& l = *shape.line;
      static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                     CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_MITER};
      static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE,
                                                   CAIRO_LINE_CAP_BUTT};
      tracePath(cr, shape);
      cairo_set_line_width(cr, l.width);
      cairo_set_line_join(cr, kJoins[static_cast<int>(l.join)]);
      cairo_set_line_cap(cr, kCaps[static_cast<int>(l.cap)]);
      cairo_set_miter_limit(cr, l.miter / 256.0);
      setColour(cr, transformed(l.colour, chain));
      cairo_stroke(cr);
    }
  }

  // The fill area of a clip layer's shape as the clip, in device space.
  void clipTo(cairo_t* cr, const Item& item) {
    const Shape* shape = m_scene.shape(item.id);
    if (shape == nullptr) return;
    cairo_save(cr);
    cairo_matrix_t m = cairoMatrix(item.matrix);
    cairo_transform(cr, &m);
    tracePath(cr, *shape);
    cairo_restore(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
  }

  void drawItem(cairo_t* cr, const Item& item, std::vector<ColourTransform> chain) {
    if (item.colour) chain.insert(chain.begin(), *item.colour);
    cairo_save(cr);
    cairo_matrix_t m = cairoMatrix(item.matrix);
    cairo_transform(cr, &m);
    const bool blended = item.blend > 1;
    if (blended) cairo_push_group(cr);
    if (const Shape* shape = m_scene.shape(item.id)) drawShape(cr, *shape, chain);
    if (const Morph* morph = m_scene.morph(item.id)) drawShape(cr, morphAt(*morph, item.ratio), chain);
    if (const Sprite* sprite = m_scene.sprite(item.id)) drawItems(cr, sprite->items, chain);
    if (blended) {
      cairo_pop_group_to_source(cr);
      cairo_set_operator(cr, blendOperator(item.blend));
      cairo_identity_matrix(cr);
      cairo_paint(cr);
    }
    cairo_restore(cr);
  }

  // Items in depth order; a clip layer clips the items up to its depth.
  void drawItems(cairo_t* cr, std::vector<Item> items, const std::vector<ColourTransform>& chain) {
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.clipDepth == 0) {
        drawItem(cr, item, chain);
        continue;
      }
      cairo_save(cr);
      clipTo(cr, item);
      size_t j = i + 1;
      for (; j < items.size() && items[j].depth <= item.clipDepth; ++j) drawItem(cr, items[j], chain);
      cairo_restore(cr);
      i = j - 1;
    }
  }

  // The whole stage: the background, then the root items, scale times the
  // stage size. The engine samples each pixel's rows half a sub-row above
  // the pixel-centre rows; shift moves cairo's drawing down by that much
  // (pixels) so that both draw the same geometry.
  void draw(cairo_t* cr, double scale, double shift = kSampleShift) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, m_scene.background.r / 255.0, m_scene.background.g / 255.0,
                         m_scene.background.b / 255.0);
    cairo_paint(cr);
    cairo_translate(cr, 0, shift);
    cairo_scale(cr, scale / kTwips, scale / kTwips);
    drawItems(cr, m_scene.items, {});
    cairo_restore(cr);
  }

 private:
  const Scene& m_scene;
};

// A cairo image of the scene: width x height times the scale, 32-bit.
inline cairo_surface_t* drawWithCairo(const Scene& scene, double scale) {
  const int w = static_cast<int>(std::lround(scene.width * scale));
  const int h = static_cast<int>(std::lround(scene.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  CairoPainter(scene).draw(cr, scale);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}
#endif

}  // namespace stage_scene

// moviedump: prints a movie file's header, its tags frame by frame and the
// records inside the tags it knows, for developers inspecting test movies.
//
//   moviedump <movie file>      ("-" reads standard input)
//
// Damaged input is reported where it breaks: a truncated or malformed tag
// header ends the listing, and a record that runs past its tag is flagged.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/ZlibMemory.h"
#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "movie/format/MovieReader.h"
#include "runtime/memory/Memory.h"

namespace {

// Movies larger than this are refused: the length field comes from the file.
constexpr uint32_t kMaxMovieLength = 256u << 20;
// Sprites hold tag streams of their own; deeper nesting than this is
// treated as damage instead of being followed.
constexpr int kMaxNesting = 8;
// Shape records listed per shape before the rest is only counted.
constexpr int kMaxListedRecords = 24;
// Bytes shown of an action block or an unknown tag.
constexpr int32_t kMaxShownBytes = 24;
// Zero bytes after the data, for the bit reader's look-ahead.
constexpr int32_t kPadding = 8;

struct TagName {
  int32_t code;
  const char* name;
};

// ORDER: ascending tag codes.
constexpr TagName kTagNames[] = {
    {0, "end"}, {1, "show frame"}, {2, "shape"}, {3, "free definition"}, {4, "place (short)"}, {5, "remove"},
    {6, "bitmap (shared tables)"}, {7, "button"}, {8, "image tables"}, {9, "background colour"}, {10, "font"},
    {11, "static text"}, {12, "actions"}, {13, "font info"}, {14, "sound"}, {15, "start sound"},
    {17, "button sounds"}, {18, "stream head"}, {19, "stream block"}, {20, "lossless bitmap"},
    {21, "image bitmap"}, {22, "shape"}, {23, "button colours"}, {26, "place"}, {28, "remove"}, {32, "shape (alpha)"},
    {33, "static text (alpha)"}, {34, "button (conditions)"}, {35, "image with alpha"},
    {36, "lossless bitmap (alpha)"}, {37, "edit text"}, {39, "sprite"}, {43, "frame label"}, {45, "stream head"},
    {46, "morph shape"}, {48, "font with layout"}, {56, "exports"}, {57, "import"}, {59, "init actions"},
    {60, "video stream"}, {61, "video frame"}, {62, "font info"}, {65, "script limits"}, {66, "tab index"},
    {67, "shape"}, {68, "morph shape"}, {69, "file attributes"}, {70, "place (extended)"}, {71, "import"},
    {73, "font zones"}, {74, "text settings"}, {75, "font with layout"}, {78, "scaling grid"}, {80, "shape"},
    {81, "morph shape"}, {83, "shape (edge bounds)"}, {84, "morph shape (edge bounds)"},
};

// The codes have gaps, such as 16, so a miss is normal. The tag is then listed as "unknown" and
// dumpTag still shows its first bytes.
const char* tagName(int32_t code) {
  for (const TagName& entry : kTagNames) {
    if (entry.code == code) return entry.name;
  }
  return "unknown";
}

// Lists one tag stream; each sprite gets a dumper of its own, one nesting level deeper. dumpTags
// finds the tags and hands each body to dumpTag, which picks the decoder by code. The data is
// borrowed and must outlive the dumper.
class MovieDumper {
 public:
  MovieDumper(const uint8_t* data, int32_t length, int version, int nesting)
      : m_data(data), m_length(length), m_version(version), m_nesting(nesting) {}

  // Lists the tags of [start, end) at the given nesting depth; returns false
  // when the stream is damaged.
  bool dumpTags(int32_t start, int32_t end, int depth);

 private:
  // The hidden this pointer counts as argument 1, so the format is argument 3 and the values start
  // at 4.
  void line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void dumpTag(MovieReader& r, int32_t code, int depth);
  void dumpBytes(MovieReader& r, int depth, const char* label);
  void dumpPlaceShort(MovieReader& r, int depth);
  void dumpPlace(MovieReader& r, int32_t code, int depth);
  void dumpShape(MovieReader& r, int32_t code, int depth);
  bool dumpStyles(MovieReader& r, int32_t code, int depth, int32_t* fillBits, int32_t* lineBits);
  void dumpFillStyle(MovieReader& r, AlphaForm colours, int depth, uint32_t index);
  void dumpRecords(MovieReader& r, int32_t code, int depth, int32_t fillBits, int32_t lineBits);
  void dumpSprite(MovieReader& r, int depth);
  void dumpSoundInfo(MovieReader& r, int depth);

  const uint8_t* m_data;
  int32_t m_length;
  int m_version;
  int m_nesting;  // sprites around this tag stream
};

// The empty string is padded to the indent width: depth 0 gives 2 spaces, depth 2 gives 10.
void MovieDumper::line(int depth, const char* format, ...) {
  std::printf("%*s", 2 + depth * 4, "");
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
}

// ---------------------------------------------------------------------------
// Record text

struct Text {
  // The text functions return this by value, so the buffer lives until the end of the line() call
  // that prints it. snprintf cuts longer text to fit.
  char buffer[160];
};

Text rectText(const IntRect& r) {
  Text t;
  std::snprintf(t.buffer, sizeof t.buffer, "[%d..%d] x [%d..%d]", r.xmin, r.xmax, r.ymin, r.ymax);
  return t;
}

Text matrixText(const Matrix2D& m) {
  Text t;
  std::snprintf(t.buffer, sizeof t.buffer, "[%.4f %.4f %.4f %.4f | %d %d]", m.getA(), m.getB(), m.getC(), m.getD(),
                m.tx, m.ty);
  return t;
}

// Multipliers are printed as the stored integers, not scaled to fractions.
Text transformText(const ColourTransform& c) {
  Text t;
  std::snprintf(t.buffer, sizeof t.buffer, "multiply r%d g%d b%d a%d, add r%d g%d b%d a%d", c.red.multiplier,
                c.green.multiplier, c.blue.multiplier, c.alpha.multiplier, c.red.add, c.green.add, c.blue.add,
                c.alpha.add);
  return t;
}

// Red is the lowest byte and alpha the highest: 0x80332211 prints as "#112233 alpha 128".
Text colourText(uint32_t c) {
  Text t;
  std::snprintf(t.buffer, sizeof t.buffer, "#%02x%02x%02x alpha %u", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF,
                c >> 24);
  return t;
}

// The tag code alone settles the colour form, so solid fills, gradient stops and lines of one
// shape are all read alike.
AlphaForm shapeColours(int32_t code) {
  return (code == 32 || code == 67 || code == 80 || code == 83) ? AlphaForm::kWithAlpha : AlphaForm::kWithoutAlpha;
}

// ---------------------------------------------------------------------------
// Tag streams

bool MovieDumper::dumpTags(int32_t start, int32_t end, int depth) {
  int32_t frame = 1;
  int32_t position = start;
  bool frameOpen = false;
  for (;;) {
    // Each header gets a fresh reader bounded by the end of this stream, not of the file, so a
    // sprite's tags cannot reach into what follows the sprite.
    MovieReader header(m_data, end, position, m_version, end);
    const int32_t code = header.readTagHeader(end);
    // Data that stops exactly between two tags lacks just its end tag; data that stops later was
    // cut within a tag, which the next check reports.
    if (code == MovieReader::kTagIncomplete && position == end) {
      line(depth + 1, "@%d: the stream ends without an end tag", position);
      return false;
    }
    if (code == MovieReader::kTagIncomplete) {
      line(depth + 1, "@%d: truncated tag (the data ends inside its header or body)", position);
      return false;
    }
    if (code == MovieReader::kTagMalformed) {
      line(depth + 1, "@%d: malformed tag header", position);
      return false;
    }
    // The heading waits for the frame's first tag, so an end tag right after the last "show frame"
    // does not announce an empty frame.
    if (!frameOpen && code != 0) {
      line(depth, "frame %d:", frame);
      frameOpen = true;
    }
    const int32_t bodyStart = header.position();
    const int32_t bodyLength = header.tagEnd() - bodyStart;
    // The offset counts from the start of the plain movie, inside sprites too, because nested
    // dumpers share the same data pointer.
    line(depth + 1, "@%-6d %3d %-24s %6d bytes%s", position, code, tagName(code), bodyLength,
         bodyStart - position == 6 ? " (long header)" : "");
    // The body is read with its tag end as the data's end, so a record that
    // runs past the tag is caught as an overflow.
    MovieReader body(m_data, header.tagEnd(), bodyStart, m_version, header.tagEnd());
    body.setTagEnd(header.tagEnd());
    dumpTag(body, code, depth + 2);
    if (body.hasOverflowed()) line(depth + 2, "! a record runs past the end of this tag");
    else if (body.hasError()) line(depth + 2, "! malformed record");
    // The next tag is found from the header's length, not from where the body reader stopped. A
    // damaged or partly decoded record therefore spoils its own tag and not the rest of the
    // listing.
    position = header.tagEnd();
    if (code == 1) {
      ++frame;
      frameOpen = false;
    }
    // The end tag finishes the stream; bytes between it and end are not looked at.
    if (code == 0) return true;
  }
}

void MovieDumper::dumpTag(MovieReader& r, int32_t code, int depth) {
  switch (code) {
    case 0:
    case 1:
      return;
    case 2:
    case 22:
    case 32:
    case 83:
      return dumpShape(r, code, depth);
    case 4:
      return dumpPlaceShort(r, depth);
    case 26:
    case 70:
      return dumpPlace(r, code, depth);
    case 5: {
      // The id is read in a statement of its own because C++ does not fix the order in which
      // arguments are evaluated. Two reads inside one call could swap the fields; the other
      // decoders follow the same rule.
      const uint32_t id = r.readU16();
      line(depth, "id %u, depth %u", id, r.readU16());
      return;
    }
    case 28:
      line(depth, "depth %u", r.readU16());
      return;
    case 9:
      line(depth, "%s", colourText(r.readColour(AlphaForm::kWithoutAlpha)).buffer);
      return;
    case 43:
      line(depth, "\"%s\"", r.readStringChecked());
      return;
    case 69:
      line(depth, "flags 0x%x", r.readU32());
      return;
    case 12:
      return dumpBytes(r, depth, "bytecode");
    case 59:
      // The sprite id comes before the bytecode, so dumpBytes starts after it and counts the
      // remaining bytes only.
      line(depth, "sprite %u", r.readU16());
      return dumpBytes(r, depth, "bytecode");
    case 15:
      line(depth, "sound %u", r.readU16());
      return dumpSoundInfo(r, depth);
    case 39:
      return dumpSprite(r, depth);
    case 66: {
      const uint32_t tabDepth = r.readU16();
      line(depth, "depth %u, tab index %u", tabDepth, r.readU16());
      return;
    }
    default:
      return dumpBytes(r, depth, "data");
  }
}

// Shows up to kMaxShownBytes from the current position to the tag's end, then leaves the reader at
// that end. With nothing left it prints no line.
void MovieDumper::dumpBytes(MovieReader& r, int depth, const char* label) {
  char text[3 * kMaxShownBytes + 8] = "";
  int32_t shown = 0;
  const int32_t length = r.tagEnd() - r.position();
  while (r.position() < r.tagEnd() && shown < kMaxShownBytes) {
    // Each byte takes three characters, and the terminating zero is overwritten by the next one.
    // The buffer's 3 * 24 + 8 characters hold the full 24 bytes.
    std::snprintf(text + 3 * shown, 4, " %02x", r.readU8());
    ++shown;
  }
  if (length > 0) line(depth, "%s:%s%s", label, text, length > shown ? " ..." : "");
  r.setPosition(r.tagEnd());
}

void MovieDumper::dumpSoundInfo(MovieReader& r, int depth) {
  SoundInfo info;
  r.readSoundInfo(&info);
  line(depth, "sync %u, in %u, out %u, loops %u, %d envelope points", info.syncFlags, info.inPoint, info.outPoint,
       info.loopCount, info.envelopeCount);
}

// ---------------------------------------------------------------------------
// Display control

void MovieDumper::dumpPlaceShort(MovieReader& r, int depth) {
  const uint32_t id = r.readU16();
  line(depth, "id %u, depth %u", id, r.readU16());
  line(depth, "matrix %s", matrixText(r.readMatrix()).buffer);
  // No flag announces the colour transform in this tag; bytes left after the matrix are the sign
  // that it is there.
  if (r.position() < r.tagEnd()) {
    line(depth, "colour %s", transformText(r.readColourTransform(AlphaForm::kWithoutAlpha)).buffer);
  }
}

// The flags say which fields are present, and the fields follow in the fixed order tested here, so
// these lines must not be rearranged. With flags 0x06, for example, an id and then a matrix follow
// the depth.
void MovieDumper::dumpPlace(MovieReader& r, int32_t code, int depth) {
  const uint32_t flags = r.readU8();
  // Only tag 70 has the second flag byte. Zero for tag 26 switches off the filter, blend and cache
  // fields below.
  const uint32_t flags2 = code == 70 ? r.readU8() : 0;
  line(depth, "%s depth %u (flags 0x%02x 0x%02x)", (flags & 0x01) ? "move at" : "place at", r.readU16(), flags,
       flags2);
  if (flags & 0x02) line(depth, "id %u", r.readU16());
  if (flags & 0x04) line(depth, "matrix %s", matrixText(r.readMatrix()).buffer);
  if (flags & 0x08) line(depth, "colour %s", transformText(r.readColourTransform(AlphaForm::kWithAlpha)).buffer);
  if (flags & 0x10) line(depth, "ratio %u", r.readU16());
  if (flags & 0x20) line(depth, "name \"%s\"", r.readStringChecked());
  if (flags & 0x40) line(depth, "clip depth %u", r.readU16());
  // A tag with filters shows no blend mode, cache setting or clip actions, since their start is
  // unknown without decoding the filters.
  if (flags2 & 0x01) {
    // Filter records are not decoded here; the rest of the tag follows them.
    line(depth, "filter list of %u filters (not decoded)", r.readU8());
    r.setPosition(r.tagEnd());
    return;
  }
  if (flags2 & 0x02) line(depth, "blend mode %u", r.readU8());
  if (flags2 & 0x04) line(depth, "cache as bitmap %u", r.readU8());
  // Clip actions come last, so dumpBytes may take everything up to the tag's end.
  if (flags & 0x80) dumpBytes(r, depth, "clip actions");
}

void MovieDumper::dumpSprite(MovieReader& r, int depth) {
  const uint32_t id = r.readU16();
  line(depth, "id %u, %u frames", id, r.readU16());
  if (r.hasError()) return;
  // Bounds the recursion between dumpTags and dumpSprite, whose depth the file controls. The top
  // stream has nesting 0, so seven levels of sprites are followed and the eighth is refused.
  if (m_nesting + 1 >= kMaxNesting) {
    line(depth, "! sprites nested too deeply; not followed");
    return;
  }
  // The nested stream must end inside the sprite's tag.
  const int32_t end = r.tagEnd();
  MovieDumper nested(m_data, end, m_version, m_nesting + 1);
  // Damage inside a sprite is noted here but does not change the result of the outer dumpTags,
  // which goes on after the sprite.
  if (!nested.dumpTags(r.position(), end, depth)) line(depth, "! the sprite's tag stream is damaged");
  r.setPosition(end);
}

// ---------------------------------------------------------------------------
// Shapes

void MovieDumper::dumpShape(MovieReader& r, int32_t code, int depth) {
  const uint32_t id = r.readU16();
  line(depth, "id %u, bounds %s", id, rectText(r.readRect()).buffer);
  // Tag 83 puts a second rectangle and a flag byte before the styles; skipping them would misread
  // everything after.
  if (code == 83) {
    line(depth, "edge bounds %s", rectText(r.readRect()).buffer);
    line(depth, "stroke flags %u", r.readU8());
  }
  int32_t fillBits = 0;
  int32_t lineBits = 0;
  // Without intact styles the index widths are unknown, so the records cannot be decoded.
  if (!dumpStyles(r, code, depth, &fillBits, &lineBits)) return;
  dumpRecords(r, code, depth, fillBits, lineBits);
}

// The type byte decides the layout of what follows. The index is for display only, and a filled
// line passes its own line number.
void MovieDumper::dumpFillStyle(MovieReader& r, AlphaForm colours, int depth, uint32_t index) {
  const uint32_t type = r.readU8();
  if (type == 0x00) {
    line(depth, "fill %u: solid %s", index, colourText(r.readColour(colours)).buffer);
  } else if (type >= 0x40 && type <= 0x43) {
    const uint32_t bitmap = r.readU16();
    line(depth, "fill %u: bitmap %u (type 0x%02x), matrix %s", index, bitmap, type, matrixText(r.readMatrix()).buffer);
  } else if (type == 0x10 || type == 0x12 || type == 0x13) {
    line(depth, "fill %u: %s gradient, matrix %s", index, type == 0x10 ? "linear" : type == 0x12 ? "radial" : "focal",
         matrixText(r.readMatrix()).buffer);
    // The byte packs two values: 0x24 means modes 0x2 and 4 stops, so at most 15 stops can follow.
    const uint32_t count = r.readU8();
    line(depth + 1, "modes 0x%x, %u stops", count >> 4, count & 15);
    for (uint32_t i = 0; i < (count & 15); ++i) {
      const uint32_t ratio = r.readU8();
      line(depth + 1, "stop %u: %s", ratio, colourText(r.readColour(colours)).buffer);
    }
    // The focal point follows the last stop and is signed: the raw value 0xFF00 prints as -256.
    if (type == 0x13) line(depth + 1, "focal point %d", static_cast<int16_t>(r.readU16()));
  } else {
    line(depth, "fill %u: unknown type 0x%02x", index, type);
    // The length of an unknown fill is unknown too. The error ends the loops in dumpStyles, which
    // then returns false.
    r.setError();
  }
}

// Reads fills, then lines, then the index widths for the records that follow. It serves both the
// shape's first styles and the new ones inside its records, and each set is numbered from 1 again.
bool MovieDumper::dumpStyles(MovieReader& r, int32_t code, int depth, int32_t* fillBits, int32_t* lineBits) {
  const AlphaForm colours = shapeColours(code);
  uint32_t fills = r.readU8();
  // 255 is an escape to a 16-bit count, so a count of 255 itself needs the long form.
  if (fills == 255) fills = r.readU16();
  // The error check keeps a damaged shape from printing up to 65535 meaningless styles.
  for (uint32_t i = 1; i <= fills && !r.hasError(); ++i) dumpFillStyle(r, colours, depth, i);
  uint32_t lines = r.readU8();
  if (lines == 255) lines = r.readU16();
  for (uint32_t i = 1; i <= lines && !r.hasError(); ++i) {
    const uint32_t width = r.readU16();
    uint32_t flags = 0;
    if (code == 67) {
      const uint32_t b = r.readU8();
      flags = b | (b >> 6) << 8;
    } else if (code == 80 || code == 83) {
      flags = r.readU16();
    }
    // The extra field exists only when the two bits under 0x30 equal 0x20. With 0x00, 0x10 or 0x30
    // nothing is read and the miter shows as 0.
    const uint32_t miter = (code == 67 || code == 80 || code == 83) && (flags & 0x30) == 0x20 ? r.readU16() : 0;
    // Flag 8 puts a whole fill style where the line's colour would stand, so exactly one of the
    // two is read.
    if (flags & 8) {
      line(depth, "line %u: width %u, flags 0x%04x, miter %u, filled:", i, width, flags, miter);
      dumpFillStyle(r, colours, depth + 1, i);
    } else {
      line(depth, "line %u: width %u, flags 0x%04x, miter %u, %s", i, width, flags, miter,
           colourText(r.readColour(colours)).buffer);
    }
  }
  // High half for fills, low half for lines: 0x21 means 2-bit fill indices and 1-bit line indices.
  const uint32_t counts = r.readU8();
  *fillBits = static_cast<int32_t>(counts >> 4);
  *lineBits = static_cast<int32_t>(counts & 15);
  line(depth, "%u fills, %u lines; index bits %d and %d", fills, lines, *fillBits, *lineBits);
  return !r.hasError();
}

// The text of an edge record whose first bit has been read.
void edgeText(MovieReader& r, char* text, size_t size) {
  const bool straight = r.readBit();
  // The stored width is two less than the real one, which gives deltas of 2 to 17 bits.
  const int32_t n = static_cast<int32_t>(r.readUBits(4)) + 2;
  if (!straight) {
    int32_t v[4] = {};
    for (int32_t& value : v) value = r.readSBits(n);
    std::snprintf(text, size, "curve control %+d %+d, anchor %+d %+d", v[0], v[1], v[2], v[3]);
  } else if (r.readBit()) {
    // A general line stores both deltas, x first.
    const int32_t dx = r.readSBits(n);
    std::snprintf(text, size, "line %+d %+d", dx, r.readSBits(n));
  } else {
    // A line along one axis stores a single delta after this bit, and the other is printed as +0.
    const bool vertical = r.readBit();
    const int32_t delta = r.readSBits(n);
    std::snprintf(text, size, "line %+d %+d", vertical ? 0 : delta, vertical ? delta : 0);
  }
}

// Decodes bit-packed records until the end record or a reader error. The widths are the function's
// own copies, because a style change may replace them midway.
void MovieDumper::dumpRecords(MovieReader& r, int32_t code, int depth, int32_t fillBits, int32_t lineBits) {
  int records = 0;
  int edges = 0;
  // The records begin on a fresh byte, so bits left from earlier reads must be dropped.
  r.clearBits();
  while (!r.hasError()) {
    char text[160];
    if (r.readBit()) {
      edgeText(r, text, sizeof text);
      ++edges;
    } else {
      const uint32_t flags = r.readUBits(5);
      // A zero type bit followed by five zero flags is the end record; it is not counted.
      if (flags == 0) break;
      // The longest style change comes to 91 characters, so used stays below the 160-byte buffer
      // and the remaining size never wraps.
      int used = std::snprintf(text, sizeof text, "style change");
      if (flags & 0x01) {
        // The move carries its own bit width, and a width of up to 31 fits these five bits.
        const int32_t n = static_cast<int32_t>(r.readUBits(5));
        const int32_t x = r.readSBits(n);
        used += std::snprintf(text + used, sizeof text - used, " move %d %d", x, r.readSBits(n));
      }
      if (flags & 0x02) used += std::snprintf(text + used, sizeof text - used, " fill0 %u", r.readUBits(fillBits));
      if (flags & 0x04) used += std::snprintf(text + used, sizeof text - used, " fill1 %u", r.readUBits(fillBits));
      if (flags & 0x08) used += std::snprintf(text + used, sizeof text - used, " line %u", r.readUBits(lineBits));
      if (flags & 0x10) {
        // Printed before the styles are read, so that they appear beneath their record. The record
        // is also counted here, as the continue below skips the common path.
        if (records < kMaxListedRecords) line(depth, "%s, new styles:", text);
        ++records;
        // The styles are byte-aligned, while the bit reader may have fetched ahead. Its unused
        // bytes must go back first, or dumpStyles would start too late.
        r.returnUnusedBytes();
        // Replaces both widths, so the following records are read with those of the new styles.
        if (!dumpStyles(r, code, depth + 1, &fillBits, &lineBits)) return;
        r.clearBits();
        continue;
      }
    }
    // Records beyond the limit are still decoded, since that is the only way to find the end and
    // to count the edges.
    if (records < kMaxListedRecords) line(depth, "%s", text);
    ++records;
  }
  r.returnUnusedBytes();
  // 30 records, for example, give 24 lines and "... 6 more records".
  if (records > kMaxListedRecords) line(depth, "... %d more records", records - kMaxListedRecords);
  line(depth, "%d records, %d edges", records, edges);
}

// ---------------------------------------------------------------------------
// The file

struct LoadedMovie {
  uint8_t* data = nullptr;  // the plain movie, padded
  int32_t length = 0;       // bytes of plain movie present
  // The header's length field, which counts the 8 header bytes too; length is smaller when data is
  // missing.
  uint32_t declared = 0;
  bool compressed = false;
};

// Reads until nothing more comes instead of asking for a size, so that pipes work. The caller owns
// the buffer and releases it with freeMemory. Null means the file did not open or memory ran out;
// an empty file gives a buffer and size 0.
uint8_t* readWholeFile(const char* path, int32_t* size) {
  FILE* file = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  int32_t capacity = 4096;
  int32_t length = 0;
  auto* buffer = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity)));
  while (buffer != nullptr) {
    const size_t got = std::fread(buffer + length, 1, static_cast<size_t>(capacity - length), file);
    length += static_cast<int32_t>(got);
    if (got == 0) break;
    if (length == capacity) {
      // Capacity must stay within int32_t. 2^29 may still double to 2^30, but the next doubling
      // would overflow, so reading stops there.
      if (capacity > (1 << 29)) break;
      auto* bigger = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity) * 2));
      if (bigger != nullptr) std::memcpy(bigger, buffer, static_cast<size_t>(length));
      // The old buffer goes even when the larger one could not be had; the null then ends the loop
      // and is returned after the file is closed.
      freeMemory(buffer);
      buffer = bigger;
      capacity *= 2;
    }
  }
  if (file != stdin) std::fclose(file);
  *size = length;
  return buffer;
}

// Makes the plain movie from the file's bytes; false with a message on
// damage that leaves nothing to list.
bool loadMovie(const uint8_t* file, int32_t size, LoadedMovie* movie) {
  // The fixed header takes 8 bytes: three of signature, one of version and four of length.
  if (size < 8) {
    std::printf("not a movie: %d bytes\n", size);
    return false;
  }
  const bool plain = std::memcmp(file, "PMV", 3) == 0;
  movie->compressed = std::memcmp(file, "ZMV", 3) == 0;
  if (!plain && !movie->compressed) {
    std::printf("not a movie: signature %02x %02x %02x\n", file[0], file[1], file[2]);
    return false;
  }
  // Little-endian: the bytes 00 01 00 00 give 256. The top byte is cast first, because shifting it
  // as an int could reach the sign bit.
  movie->declared = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
  // The length must cover the header itself, or the subtractions of 8 below would go negative. The
  // upper limit bounds the allocation and keeps the int32_t cast exact.
  if (movie->declared < 8 || movie->declared > kMaxMovieLength) {
    std::printf("bad length field %u\n", movie->declared);
    return false;
  }
  const int32_t declared = static_cast<int32_t>(movie->declared);
  movie->data = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(declared + kPadding)));
  if (movie->data == nullptr) return false;
  std::memset(movie->data, 0, static_cast<size_t>(declared + kPadding));
  std::memcpy(movie->data, file, 8);
  // The stored copy holds an uncompressed body, so its signature is made the plain one.
  movie->data[0] = 'P';
  if (!movie->compressed) {
    // With 100 bytes declared and 60 in the file, length is 60; bytes beyond the declared length
    // are ignored.
    movie->length = size < declared ? size : declared;
    std::memcpy(movie->data + 8, file + 8, static_cast<size_t>(movie->length - 8));
    return true;
  }
  z_stream stream{};
  // zlib takes its allocator from the stream, so it has to be set before inflateInit.
  useEngineAllocator(&stream);
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(file + 8);
  stream.avail_in = static_cast<uInt>(size - 8);
  stream.next_out = movie->data + 8;
  stream.avail_out = static_cast<uInt>(declared - 8);
  // One call does it all, as the whole input and the full output space are at hand. Output stops
  // at the declared size, and a body that wants more ends with another status than Z_STREAM_END.
  const int status = inflate(&stream, Z_FINISH);
  // total_out counts what was unpacked even after an error, so the intact beginning can still be
  // listed.
  movie->length = 8 + static_cast<int32_t>(stream.total_out);
  if (status != Z_STREAM_END) std::printf("note: the compressed body is damaged or short (zlib status %d)\n", status);
  inflateEnd(&stream);
  return true;
}

// Returns the exit status: 0 for a complete listing, 1 when the file or its frame header cannot be
// read, 2 when the top tag stream is damaged.
int dumpFile(const char* path) {
  int32_t size = 0;
  uint8_t* file = readWholeFile(path, &size);
  if (file == nullptr) {
    std::fprintf(stderr, "moviedump: cannot read %s\n", path);
    return 1;
  }
  LoadedMovie movie;
  const bool loaded = loadMovie(file, size, &movie);
  // loadMovie copied or unpacked what it needs, so the file's bytes can go before the listing
  // starts.
  freeMemory(file);
  if (!loaded) return 1;
  const int version = movie.data[3];
  std::printf("movie %s: %d bytes in the file\n", path, size);
  std::printf("  signature %s, version %d, length %u (%d present)\n",
              movie.compressed ? "ZMV (zlib-compressed body)" : "PMV (plain)", version, movie.declared, movie.length);
  // Starts after the 8 fixed bytes. The frame rectangle has a variable size, so the tags begin
  // wherever this reader stops.
  MovieReader reader(movie.data, movie.length, 8, version, movie.length);
  const IntRect frame = reader.readRect();
  const uint32_t rate = reader.readU16();
  const uint32_t frames = reader.readU16();
  if (reader.hasError()) {
    std::printf("  the frame header is cut short\n");
    freeMemory(movie.data);
    return 1;
  }
  // The rate is a fixed-point number with 8 fraction bits: 0x0C00 is 12.00 fps. Twenty twips make
  // a pixel, so a width of 11000 prints as 550 px.
  std::printf("  frame %s twips (%d x %d px), rate %.2f fps (0x%04x), %u frames\n", rectText(frame).buffer,
              (frame.xmax - frame.xmin) / 20, (frame.ymax - frame.ymin) / 20, rate / 256.0, rate, frames);
  std::printf("tags:\n");
  MovieDumper dumper(movie.data, movie.length, version, 0);
  const bool whole = dumper.dumpTags(reader.position(), movie.length, 0);
  freeMemory(movie.data);
  return whole ? 0 : 2;
}

}  // namespace

// Wrong usage exits with 64, which keeps it apart from the 0, 1 and 2 of dumpFile.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: moviedump <movie file>   (- for standard input)\n");
    return 64;
  }
  return dumpFile(argv[1]);
}

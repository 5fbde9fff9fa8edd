// Movies made by the test builder read back record by record through the
// movie reader, whole and progressively under every chunk size, plain and
// compressed; damaged movies from the builder are reported, not overrun.
#include "tests/support/MovieBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ZlibMemory.h"
#include "movie/format/MovieReader.h"
#include "tests/support/ChunkFeeder.h"

namespace {

using Transcript = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Record formatting shared by the expected and the decoded transcripts

std::string format(const char* pattern, auto... values) {
  // The result is cut at 255 characters, since snprintf ends the text inside the buffer. Longer
  // lines must be put together from several calls with +=, as decodeBytes does.
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string rectText(const IntRect& r) { return format("rect %d %d %d %d", r.xmin, r.xmax, r.ymin, r.ymax); }

std::string matrixText(Matrix2D m) {
  // The matrix comes in by value, so the conversion leaves the caller's matrix as it was. It lets
  // a matrix made with makeFloat compare as text with one read from a record.
  m.toFixed();
  return format("matrix %d %d %d %d %d %d", Matrix2D::asFixed(m.a), Matrix2D::asFixed(m.b), Matrix2D::asFixed(m.c),
                Matrix2D::asFixed(m.d), m.tx, m.ty);
}

std::string transformText(const ColourTransform& t) {
  // The flags are part of the line, so an expected transform has to pass through asRead first; one
  // filled in by hand may carry other flags than the reader gives.
  return format("cx %u %d %d %d %d %d %d %d %d", t.flags, t.red.multiplier, t.red.add, t.green.multiplier, t.green.add,
                t.blue.multiplier, t.blue.add, t.alpha.multiplier, t.alpha.add);
}

// The transform as the reader yields it: flags are the presence bits.
ColourTransform asRead(ColourTransform t, AlphaForm form) {
  // Alpha is reset before updateFlags, so that the flags describe the transform left after the
  // loss. The tint of the sample, with alpha {64, 0}, is expected back with its red change alone.
  if (form == AlphaForm::kWithoutAlpha) t.alpha = {};
  t.updateFlags();
  return t;
}

std::string colourText(uint32_t c) { return format("colour %08x", c); }

// The first line where two transcripts part, for readable failures.
std::string firstDifference(const Transcript& actual, const Transcript& expected) {
  // The loop runs to the end of the longer transcript, so a missing or surplus tail counts as a
  // difference and shows as "(end)" on the shorter side.
  for (size_t i = 0; i < actual.size() || i < expected.size(); ++i) {
    const std::string a = i < actual.size() ? actual[i] : "(end)";
    const std::string e = i < expected.size() ? expected[i] : "(end)";
    if (a == e) continue;
    std::string context;
    // Shows up to three lines before the difference; the test on i keeps the unsigned subtraction
    // from wrapping. Both transcripts agree on these lines, so actual[j] exists even when actual
    // is the one that ended early.
    for (size_t j = i >= 3 ? i - 3 : 0; j < i; ++j) context += " '" + actual[j] + "'";
    // The context is appended outside format, so the 255-character limit does not cut it.
    return format("line %zu: read '%s', expected '%s', after", i, a.c_str(), e.c_str()) + context;
  }
  return "none";
}

// ---------------------------------------------------------------------------
// A decoder for the tags the builder writes

class Decoder {
 public:
  // The transcript is borrowed and must outlive the decoder. ProgressiveReader makes a new Decoder
  // for each parse and keeps adding to the same transcript.
  explicit Decoder(Transcript* out) : m_out(out) {}

  // Decodes the tag whose header the reader has just read.
  void decodeTag(MovieReader& r, int32_t code, int depth) {
    // The tag line goes in before the body is decoded, so a body that fails still shows in the
    // transcript which tag it belonged to.
    m_out->push_back(format("tag %d", code));
    switch (code) {
      case 0: case 1: break;
      case 2: case 22: case 32: case 83: decodeShape(r, code); break;
      case 4: decodePlaceShort(r); break;
      case 26: case 70: decodePlace(r, code); break;
      case 5: decodePair(r, "remove %d %d"); break;
      case 28: m_out->push_back(format("remove %d", r.readU16())); break;
      case 9: m_out->push_back(colourText(r.readColour(AlphaForm::kWithoutAlpha))); break;
      case 43: m_out->push_back(format("label %s", r.readStringChecked())); break;
      case 69: m_out->push_back(format("attributes %u", r.readU32())); break;
      case 12: decodeBytes(r); break;
      case 59: m_out->push_back(format("sprite %d", r.readU16())); decodeBytes(r); break;
      case 15: decodeStartSound(r); break;
      case 39: decodeSprite(r, depth); break;
      default: decodeBytes(r); break;
    }
    EXPECT_FALSE(r.hasError()) << "tag " << code;
    // These tags are left out because the check would prove nothing or fail: 12, 59 and the codes
    // from 100 up run to tagEnd in decodeBytes by design, and 39 is read by a nested reader, which
    // leaves this one just behind the sprite's frame count.
    if (code != 12 && code != 59 && code != 39 && code < 100) {
      EXPECT_EQ(r.position(), r.tagEnd()) << "tag " << code << " read exactly to its end";
    }
  }

 private:
  // Two u16 fields, read in order.
  void decodePair(MovieReader& r, const char* pattern) {
    // Two statements fix the order of the reads. C++ does not specify the order in which function
    // arguments are evaluated, so two reads inside one format call could swap the fields. The same
    // holds for the coordinate pairs in the shape decoder.
    const uint32_t first = r.readU16();
    const uint32_t second = r.readU16();
    m_out->push_back(format(pattern, first, second));
  }

  void decodeBytes(MovieReader& r) {
    // An empty body gives the bare word "bytes", as tag 201 expects. The text grows piece by piece
    // because the 100-byte body of tag 202 makes 305 characters, more than one format call can
    // hold.
    std::string text = "bytes";
    while (r.position() < r.tagEnd()) text += format(" %02x", r.readU8());
    m_out->push_back(text);
  }

  void decodePlaceShort(MovieReader& r) {
    decodePair(r, "place %d %d");
    m_out->push_back(matrixText(r.readMatrix()));
    // No flag announces the transform in this tag; bytes left in the body after the matrix do. In
    // the sample, "place 1 1" has one and "place 2 2" ends with its matrix.
    if (r.position() < r.tagEnd()) m_out->push_back(transformText(r.readColourTransform(AlphaForm::kWithoutAlpha)));
  }

  void decodePlace(MovieReader& r, int32_t code) {
    // The fields follow in the order of the tests below, so these must not be rearranged. Flags fe
    // announce everything from the id (0x02) to the clip actions (0x80); 05, from moveObject,
    // announces a matrix and no id. Bit 0x01 has no field of its own.
    const uint32_t flags = r.readU8();
    // Tag 26 has no second flag byte. Taking it as 0 skips the filters, the blend mode and the
    // cache value below.
    const uint32_t flags2 = code == 70 ? r.readU8() : 0;
    m_out->push_back(format("place flags %02x %02x depth %d", flags, flags2, r.readU16()));
    if (flags & 0x02) m_out->push_back(format("id %d", r.readU16()));
    if (flags & 0x04) m_out->push_back(matrixText(r.readMatrix()));
    if (flags & 0x08) m_out->push_back(transformText(r.readColourTransform(AlphaForm::kWithAlpha)));
    if (flags & 0x10) m_out->push_back(format("ratio %d", r.readU16()));
    if (flags & 0x20) m_out->push_back(format("name %s", r.readStringChecked()));
    if (flags & 0x40) m_out->push_back(format("clip depth %d", r.readU16()));
    if (flags2 & 0x01) {
      // The builder's filter lists here are a count byte and raw records
      // of one byte each.
      const uint32_t count = r.readU8();
      std::string text = format("filters %u", count);
      for (uint32_t i = 0; i < count; ++i) text += format(" %02x", r.readU8());
      m_out->push_back(text);
    }
    if (flags2 & 0x02) m_out->push_back(format("blend %d", r.readU8()));
    if (flags2 & 0x04) m_out->push_back(format("cache %d", r.readU8()));
    // Clip actions have to come last: decodeBytes takes the rest of the tag, whatever it holds.
    if (flags & 0x80) decodeBytes(r);
  }

  void decodeStartSound(MovieReader& r) {
    m_out->push_back(format("sound %d", r.readU16()));
    SoundInfo info;
    r.readSoundInfo(&info);
    // The order here is the one the sample spells out: "info 2 44100 0 3 2" means sync flags 2, in
    // point 44100, no out point, 3 loops and 2 envelope points, which follow in brackets.
    std::string text = format("info %d %u %u %u %d", info.syncFlags, info.inPoint, info.outPoint, info.loopCount,
                              info.envelopeCount);
    for (int i = 0; i < info.envelopeCount; ++i) {
      text += format(" (%u %u %u)", info.envelope[i].position, info.envelope[i].leftLevel, info.envelope[i].rightLevel);
    }
    m_out->push_back(text);
  }

  void decodeSprite(MovieReader& r, int depth) {
    decodePair(r, "sprite %d frames %d");
    // The end must be taken from the outer reader, whose tag is the sprite itself. It bounds the
    // nested reader, so tags inside cannot run on into what follows the sprite.
    const int32_t end = r.tagEnd();
    // The nested stream is wholly present: its tag is.
    MovieReader nested(r.data(), end, r.position(), r.version(), end);
    for (;;) {
      const int32_t code = nested.readTagHeader(end);
      // A negative code has no tag behind it to skip, so the loop could not go on. The assertion
      // leaves decodeSprite at that point.
      ASSERT_GE(code, 0) << "a complete sprite holds complete tags";
      if (code == 0) break;
      decodeTag(nested, code, depth + 1);
      // Needed for sprites inside sprites: decoding tag 39 leaves the nested reader at the first
      // inner tag. Without the jump, the tags of sprite 11 would be read a second time as tags of
      // sprite 10.
      nested.setPosition(nested.tagEnd());
    }
    m_out->push_back("sprite end");
  }

  // Styles and records of a shape with styles.
  void decodeShape(MovieReader& r, int32_t code) {
    // Shapes 32 and 83 store colours with alpha, 2 and 22 without. The choice holds for solid
    // fills, gradient stops and line styles alike.
    const AlphaForm colours = (code == 32 || code == 83) ? AlphaForm::kWithAlpha : AlphaForm::kWithoutAlpha;
    m_out->push_back(format("shape %d", r.readU16()));
    m_out->push_back(rectText(r.readRect()));
    // Tag 83 has a second rectangle and a flag byte before its styles. In the sample both
    // rectangles are equal.
    if (code == 83) {
      m_out->push_back(rectText(r.readRect()));
      m_out->push_back(format("stroke flags %d", r.readU8()));
    }
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    decodeStyles(r, code, colours, &fillBits, &lineBits);
    // The records begin on a fresh byte after the style arrays, so no bits from earlier fields may
    // be left in the reader.
    r.clearBits();
    for (;;) {
      // A first bit of 1 means an edge. With 0, five flag bits follow that say which fields the
      // record has, and five zeros end the shape.
      if (r.readBit()) {
        decodeEdge(r);
        continue;
      }
      const uint32_t flags = r.readUBits(5);
      if (flags == 0) break;
      if (flags & 0x01) {
        const int32_t n = static_cast<int32_t>(r.readUBits(5));
        const int32_t x = r.readSBits(n);
        m_out->push_back(format("move %d %d", x, r.readSBits(n)));
      }
      // The index widths come from the latest style arrays. With "bits 1 0" a fill index takes one
      // bit and a line index takes none.
      if (flags & 0x02) m_out->push_back(format("fill0 %u", r.readUBits(fillBits)));
      if (flags & 0x04) m_out->push_back(format("fill1 %u", r.readUBits(fillBits)));
      if (flags & 0x08) m_out->push_back(format("line %u", r.readUBits(lineBits)));
      if (flags & 0x10) {
        // The bit reader may have taken in whole bytes beyond the current one. They must be given
        // back before the style arrays, which are read as bytes, or the first fill count would
        // come from the wrong place.
        r.returnUnusedBytes();
        // The new arrays also replace the index widths. The second shape goes from "bits 1 1" to
        // "bits 2 0", so its later fill index 3 is read from two bits; the old width would split
        // it.
        decodeStyles(r, code, colours, &fillBits, &lineBits);
        r.clearBits();
      }
      // Ends the loop when the reader has failed, since bits read after an error need not ever
      // form the end record.
      ASSERT_FALSE(r.hasError());
    }
    // Gives back the bytes read ahead, so that the position stands right behind the last used
    // byte. The comparison with tagEnd in decodeTag depends on it.
    r.returnUnusedBytes();
  }

  void decodeEdge(MovieReader& r) {
    const bool straight = r.readBit();
    // The four bits store the width less 2, which gives widths from 2 to 17. One width serves all
    // coordinates of the edge.
    const int32_t n = static_cast<int32_t>(r.readUBits(4)) + 2;
    if (!straight) {
      // The first pair is the control point relative to the pen, the second the end point relative
      // to the control point.
      const int32_t cx = r.readSBits(n);
      const int32_t cy = r.readSBits(n);
      const int32_t ax = r.readSBits(n);
      m_out->push_back(format("curve %d %d %d %d", cx, cy, ax, r.readSBits(n)));
    } else if (r.readBit()) {
      // A general line stores both deltas. The two branches after it store one, and the bit that
      // chooses between them tells whether it is the vertical or the horizontal delta.
      const int32_t dx = r.readSBits(n);
      m_out->push_back(format("line %d %d", dx, r.readSBits(n)));
    } else if (r.readBit()) {
      m_out->push_back(format("line 0 %d", r.readSBits(n)));
    } else {
      m_out->push_back(format("line %d 0", r.readSBits(n)));
    }
  }

  void decodeStyles(MovieReader& r, int32_t code, AlphaForm colours, int32_t* fillBits, int32_t* lineBits) {
    uint32_t fills = r.readU8();
    // 255 is not a count but a mark that the real count follows in 16 bits. Line styles use the
    // same rule.
    if (fills == 255) fills = r.readU16();
    for (uint32_t i = 0; i < fills; ++i) {
      const uint32_t type = r.readU8();
      if (type == 0x00) {
        m_out->push_back("solid " + colourText(r.readColour(colours)));
      } else if (type >= 0x40) {
        m_out->push_back(format("bitmap %02x %d", type, r.readU16()));
        m_out->push_back(matrixText(r.readMatrix()));
      } else {
        m_out->push_back(format("gradient %02x", type));
        m_out->push_back(matrixText(r.readMatrix()));
        const uint32_t count = r.readU8();
        // One byte holds both values: the high four bits the modes, the low four the number of
        // stops. Modes 0x40 with two stops are the byte 0x42.
        m_out->push_back(format("modes %02x stops %u", count & 0xF0, count & 0x0F));
        for (uint32_t s = 0; s < (count & 0x0F); ++s) {
          const uint32_t ratio = r.readU8();
          m_out->push_back(format("stop %u ", ratio) + colourText(r.readColour(colours)));
        }
        // Only gradients of type 0x13 carry this field, behind the stops. The cast brings the sign
        // back: -123 is stored as 0xFF85 and would otherwise print as 65413.
        if (type == 0x13) m_out->push_back(format("focal %d", static_cast<int16_t>(r.readU16())));
      }
    }
    uint32_t lines = r.readU8();
    if (lines == 255) lines = r.readU16();
    for (uint32_t i = 0; i < lines; ++i) {
      const uint32_t width = r.readU16();
      const uint32_t flags = code == 83 ? r.readU16() : 0;
      // The miter value is present when the two bits under 0x30 are exactly 0x20. Flags 0x0026
      // pass this test, so 0x0300 is read and printed as 768. For shapes other than 83 the flags
      // are 0, and no field is looked for.
      const uint32_t miter = (flags & 0x30) == 0x20 ? r.readU16() : 0;
      m_out->push_back(format("linestyle %u %04x %u ", width, flags, miter) + colourText(r.readColour(colours)));
    }
    // The high four bits give the fill index width, the low four the line index width. Callers
    // must use them for the records from here on.
    const uint32_t counts = r.readU8();
    *fillBits = static_cast<int32_t>(counts >> 4);
    *lineBits = static_cast<int32_t>(counts & 15);
    m_out->push_back(format("bits %d %d", *fillBits, *lineBits));
  }

  Transcript* m_out;
};

// ---------------------------------------------------------------------------
// Progressive arrival: a plain buffer filled chunk by chunk, as a loader
// fills it, with frame header and tags read as soon as they are complete.

// Room past the end of every buffer for the bit reader's look-ahead.
constexpr int32_t kPadding = 8;

struct ReadResult {
  Transcript transcript;
  std::string header;
  int32_t tagsRead = 0;
};

// Gathers the 8-byte file header, sizes the buffer from the length in it, then copies or inflates
// each chunk to its place and decodes the tags that have become complete. Unfinished work is kept
// in m_position and m_received, so chunks may end at any byte.
class ProgressiveReader {
 public:
  // Takes one chunk of the file as it arrives.
  void receive(const uint8_t* bytes, int32_t length) {
    // The header itself may arrive in pieces; chunks of one byte need eight calls to fill it. What
    // is left of the chunk after the header goes on as body data.
    while (length > 0 && m_headerCount < 8) {
      m_header[m_headerCount++] = *bytes++;
      --length;
    }
    if (m_headerCount < 8) return;
    // The buffer is empty until start has run and has at least the padding afterwards, so this
    // runs once.
    if (m_buffer.empty()) start();
    if (m_compressed) inflateChunk(bytes, length);
    else copyChunk(bytes, length);
    parse();
  }

  ~ProgressiveReader() {
    // The inflate state exists only for a compressed file; inflateEnd gives its memory back.
    if (m_compressed) inflateEnd(&m_stream);
  }

  // Not const, so that readInChunks can move the transcript out before the reader goes away.
  ReadResult& result() { return m_result; }
  int32_t received() const { return m_received; }
  int32_t totalLength() const { return m_length; }

 private:
  void start() {
    m_compressed = m_header[0] == 'Z';
    // The length is little-endian and counts the unpacked movie with its 8-byte header. The top
    // byte is widened to unsigned first, because shifting it as an int could run into the sign
    // bit.
    m_length = static_cast<int32_t>(m_header[4] | m_header[5] << 8 | m_header[6] << 16 |
                                    static_cast<uint32_t>(m_header[7]) << 24);
    // A length below 8 would not cover the header copied below, and the room left for the body
    // would be negative.
    ASSERT_GE(m_length, 8);
    m_buffer.assign(static_cast<size_t>(m_length + kPadding), 0);
    std::memcpy(m_buffer.data(), m_header, 8);
    // The buffer holds the unpacked movie in both cases, so it gets the plain signature.
    m_buffer[0] = 'P';
    m_received = 8;
    if (m_compressed) {
      // The allocator has to be in the stream before inflateInit, which already allocates through
      // it.
      useEngineAllocator(&m_stream);
      ASSERT_EQ(inflateInit(&m_stream), Z_OK);
    }
  }

  void copyChunk(const uint8_t* bytes, int32_t length) {
    // Bytes beyond the declared length are dropped, so the copy stays inside the buffer and leaves
    // the padding zero.
    const int32_t room = m_length - m_received;
    const int32_t taken = length < room ? length : room;
    std::memcpy(m_buffer.data() + m_received, bytes, static_cast<size_t>(taken));
    m_received += taken;
  }

  void inflateChunk(const uint8_t* bytes, int32_t length) {
    // The chunk may be empty here when it ended exactly with the header. Input behind the end of
    // the compressed data, or after an error, is ignored.
    if (m_inflateDone || length == 0) return;
    // The cast is needed because zlib declares next_in without const by default; inflate does not
    // write to its input.
    m_stream.next_in = const_cast<Bytef*>(bytes);
    m_stream.avail_in = static_cast<uInt>(length);
    m_stream.next_out = m_buffer.data() + m_received;
    // Output is bounded by the declared length, not by the size of the buffer, so unpacked data
    // cannot reach the padding.
    m_stream.avail_out = static_cast<uInt>(m_length - m_received);
    const uLong before = m_stream.total_out;
    const int status = inflate(&m_stream, Z_NO_FLUSH);
    // The growth of total_out is what this call produced. It can be 0 when the chunk held too
    // little to yield a byte.
    m_received += static_cast<int32_t>(m_stream.total_out - before);
    // Running out of input is not the end of the stream.
    if (status != Z_OK && status != Z_BUF_ERROR) m_inflateDone = true;
  }

  void parse() {
    const int32_t size = static_cast<int32_t>(m_buffer.size());
    if (!m_headerParsed) {
      // The second condition lets a movie shorter than 35 bytes through once it is whole; with the
      // first alone it would wait for ever.
      if (m_received < 35 && m_received < m_length) return;
      MovieReader reader(m_buffer.data(), size, 8, m_header[3], m_length);
      const IntRect frame = reader.readRect();
      // The rectangle has no fixed size, so only after reading it is it known where the rate and
      // frame count lie. If those 4 bytes are not there yet, nothing is kept and the next chunk
      // starts again from offset 8.
      if (reader.position() + 4 > m_received) return;
      const uint32_t rate = reader.readU16();
      const uint32_t frames = reader.readU16();
      m_result.header = format("version %d ", m_header[3]) + rectText(frame) + format(" rate %u frames %u", rate, frames);
      m_position = reader.position();
      m_headerParsed = true;
    }
    Decoder decoder(&m_result.transcript);
    while (!m_ended) {
      // Each tag gets a new reader at m_position. An incomplete tag leaves m_position and the
      // transcript untouched, so it is tried again from its header on the next chunk and its lines
      // appear once.
      MovieReader reader(m_buffer.data(), size, m_position, m_header[3], m_length);
      const int32_t code = reader.readTagHeader(m_received);
      if (code == MovieReader::kTagIncomplete) return;
      ASSERT_GE(code, 0);
      decoder.decodeTag(reader, code, 0);
      // The next tag starts at tagEnd, not at the reader's position, which after a sprite still
      // stands at its first inner tag.
      m_position = reader.tagEnd();
      ++m_result.tagsRead;
      if (code == 0) m_ended = true;
    }
  }

  uint8_t m_header[8] = {};
  int32_t m_headerCount = 0;
  bool m_compressed = false;
  bool m_inflateDone = false;
  z_stream m_stream{};
  int32_t m_length = 0;
  // Counts bytes present in m_buffer, header included. For a compressed file these are unpacked
  // bytes, not bytes taken from the file.
  int32_t m_received = 0;
  bool m_headerParsed = false;
  bool m_ended = false;
  // Offset of the first tag not yet decoded; it moves on only after a tag has been read whole.
  int32_t m_position = 0;
  std::vector<uint8_t> m_buffer;
  ReadResult m_result;
};

ReadResult readInChunks(const ByteVector& movie, int32_t chunkSize) {
  ProgressiveReader reader;
  ChunkFeeder feeder(movie.data(), static_cast<int32_t>(movie.size()), chunkSize);
  const uint8_t* chunk = nullptr;
  int32_t length = 0;
  while (feeder.next(&chunk, &length)) reader.receive(chunk, length);
  // A body that falls short of its declared length, for instance because inflate stopped early, is
  // caught here even if the tags looked right.
  EXPECT_EQ(reader.received(), reader.totalLength());
  return std::move(reader.result());
}

// ---------------------------------------------------------------------------
// The sample movie, with the transcript it must read back as

struct SampleMovie {
  // Builder calls and expected lines are added side by side and must keep the same order; a new
  // record needs its lines in the matching place. The constructor sets the order of the groups.
  MovieBuilder builder{7, {0, 11000, 0, 8000}, 0x1800};
  Transcript expected;

  SampleMovie() {
    builder.fileAttributes(1);
    expected.insert(expected.end(), {"tag 69", "attributes 1"});
    // The top byte is 0 here but FF in the expected line: the record stores no alpha, and such
    // colours read back as opaque.
    builder.backgroundColour(0x00336699);
    expected.insert(expected.end(), {"tag 9", colourText(0xFF336699)});
    addShapes();
    addPlacements();
    addFrameContent();
    addSprite();
    addOtherTags();
    builder.end();
    expected.push_back("tag 0");
  }

  void addShapes() {
    ShapeBuilder square;
    const int fill = square.addSolidFill(0xFF0000FF);
    square.setFill0(fill);
    // Becomes a move and four edges that return to the start. With one fill and no line style the
    // widths are "bits 1 0", so no line index is expected.
    square.rectangle({0, 200, 0, 200});
    builder.defineShape(2, 1, square);
    expected.insert(expected.end(), {"tag 2", "shape 1", rectText({0, 200, 0, 200}), "solid " + colourText(0xFF0000FF),
                                     "bits 1 0", "move 0 0", "fill0 1", "line 200 0", "line 0 200", "line -200 0",
                                     "line 0 -200"});

    ShapeBuilder fancy;
    const Matrix2D gradientMatrix = Matrix2D::makeFixed(0x8000, 0x100, -0x100, 0x8000, 100, -100);
    fancy.addGradientFill(0x12, gradientMatrix, {{0, 0xFF0000FF}, {255, 0xFFFF0000}}, 0x40);
    fancy.addLineStyle(40, 0xFF00FF00);
    fancy.setFill1(1);
    fancy.setLine(1);
    fancy.moveTo(-100, 50);
    // The expected numbers are differences. From (-100, 50) to the control point (0, -1000) is 100
    // -1050, and from there to (100, 50) is 100 1050. The control point also counts for the
    // bounds, hence the -1000 in the rectangle.
    fancy.curveTo(0, -1000, 100, 50);
    fancy.lineTo(-100, 50);
    // Style numbers start again after this call. The bitmap is fill 1 and the two solid fills are
    // 2 and 3, so an index now needs two bits.
    fancy.newStyles();
    fancy.addBitmapFill(0x41, 9, Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 0, 0));
    fancy.addSolidFill(0xFF123456);
    fancy.addSolidFill(0xFF654321);
    fancy.setFill0(3);
    // The step of 59950 is 60000 - 50. With its sign it needs 17 bits, the largest width an edge
    // can have, which makes this line a test of that limit.
    fancy.lineTo(-100, 60000);
    builder.defineShape(22, 2, fancy);
    expected.insert(expected.end(), {"tag 22", "shape 2", rectText({-100, 100, -1000, 60000}), "gradient 12",
                                     matrixText(gradientMatrix), "modes 40 stops 2", "stop 0 " + colourText(0xFF0000FF),
                                     "stop 255 " + colourText(0xFFFF0000), "linestyle 40 0000 0 " + colourText(0xFF00FF00),
                                     "bits 1 1", "move -100 50", "fill1 1", "line 1", "curve 100 -1050 100 1050",
                                     "line -200 0", "bitmap 41 9",
                                     matrixText(Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 0, 0)),
                                     "solid " + colourText(0xFF123456), "solid " + colourText(0xFF654321), "bits 2 0",
                                     "fill0 3", "line 0 59950"});

    ShapeBuilder translucent;
    translucent.addGradientFill(0x13, Matrix2D{}, {{10, 0x80FFFFFF}}, 0x10, -123);
    translucent.addLineStyle(20, 0x0026, 0x0300, 0x40000000);
    translucent.setFill0(1);
    translucent.setLine(1);
    translucent.moveTo(5, 5);
    // Both deltas differ from 0, which covers the general line form; the straight lines of the
    // other two shapes run along an axis.
    translucent.lineTo(30, 40);
    builder.defineShape(83, 3, translucent);
    expected.insert(expected.end(), {"tag 83", "shape 3", rectText({5, 30, 5, 40}), rectText({5, 30, 5, 40}),
                                     "stroke flags 0", "gradient 13", matrixText(Matrix2D{}), "modes 10 stops 1",
                                     "stop 10 " + colourText(0x80FFFFFF), "focal -123",
                                     "linestyle 20 0026 768 " + colourText(0x40000000), "bits 1 1", "move 5 5", "fill0 1",
                                     "line 1", "line 25 35"});
  }

  void addPlacements() {
    const Matrix2D move = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 2000, -3000);
    ColourTransform tint;
    tint.red = {128, 10};
    tint.alpha = {64, 0};  // dropped by the transform without alpha
    builder.placeObject(1, 1, move, &tint);
    expected.insert(expected.end(), {"tag 4", "place 1 1", matrixText(move),
                                     transformText(asRead(tint, AlphaForm::kWithoutAlpha))});
    builder.placeObject(2, 2, Matrix2D{});
    expected.insert(expected.end(), {"tag 4", "place 2 2", matrixText(Matrix2D{})});

    Placement full;
    full.depth = 3;
    full.id = 2;
    // Given as floats on purpose, while the other placements use fixed values; matrixText brings
    // both sides to the same form before they are compared.
    Matrix2D floating = Matrix2D::makeFloat(1.5f, -0.25f, 0.25f, 1.5f, -7, 8);
    full.matrix = floating;
    ColourTransform fade;
    // A negative multiplier and additions beyond 255 in either direction show that the fields are
    // signed and wide enough.
    fade.alpha = {-100, 300};
    fade.green = {256, -255};
    full.colourTransform = fade;
    // 32768 has the top bit of a 16-bit field set, so reading it as signed would show up as a
    // negative ratio.
    full.ratio = 32768;
    full.name = "clip1";
    full.clipDepth = 9;
    full.clipActions = ByteVector{0, 0, 1, 0, 0, 0};
    builder.placeObject2(full);
    expected.insert(expected.end(), {"tag 26", "place flags fe 00 depth 3", "id 2", matrixText(floating),
                                     transformText(asRead(fade, AlphaForm::kWithAlpha)), "ratio 32768", "name clip1",
                                     "clip depth 9", "bytes 00 00 01 00 00 00"});
  }

  void addFrameContent() {
    builder.frameLabel("start");
    expected.insert(expected.end(), {"tag 43", "label start"});
    builder.doAction(ByteVector{0x06, 0x07, 0x00});
    expected.insert(expected.end(), {"tag 12", "bytes 06 07 00"});
    SoundInfoRecord info;
    info.syncFlags = 2;
    info.inPoint = 44100;
    info.loopCount = 3;
    info.envelope = std::vector<SoundEnvelopePoint>{{0, 32768, 0}, {1000, 0, 32768}};
    builder.startSound(5, info);
    expected.insert(expected.end(), {"tag 15", "sound 5", "info 2 44100 0 3 2 (0 32768 0) (1000 0 32768)"});
    builder.showFrame();
    expected.push_back("tag 1");

    builder.moveObject(1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 10, 10));
    expected.insert(expected.end(), {"tag 26", "place flags 05 00 depth 1",
                                     matrixText(Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 10, 10))});
    // Has an id but no matrix, and the three fields of the second flag byte, which gives the flags
    // 02 07.
    Placement third;
    third.depth = 4;
    third.id = 1;
    third.filters = ByteVector{2, 0xAA, 0xBB};
    third.blendMode = 3;
    third.cacheAsBitmap = 1;
    builder.placeObject3(third);
    expected.insert(expected.end(), {"tag 70", "place flags 02 07 depth 4", "id 1", "filters 2 aa bb", "blend 3",
                                     "cache 1"});
    builder.removeObject(1, 1);
    builder.removeObject2(2);
    expected.insert(expected.end(), {"tag 5", "remove 1 1", "tag 28", "remove 2"});
    builder.showFrame();
    expected.push_back("tag 1");
  }

  void addSprite() {
    TimelineBuilder sprite;
    sprite.placeObject(1, 1, Matrix2D{});
    sprite.showFrame();
    TimelineBuilder inner;
    inner.showFrame();
    // A sprite inside a sprite makes the decoder recurse. The showFrame after it proves that the
    // outer stream goes on at the right place, and the frame of sprite 11 is not counted among the
    // 2 of sprite 10.
    sprite.defineSprite(11, inner);
    sprite.showFrame();
    builder.defineSprite(10, sprite);
    expected.insert(expected.end(), {"tag 39", "sprite 10 frames 2", "tag 4", "place 1 1", matrixText(Matrix2D{}),
                                     "tag 1", "tag 39", "sprite 11 frames 1", "tag 1", "sprite end", "tag 1",
                                     "sprite end"});
    builder.initActions(10, ByteVector{0x07, 0x00});
    expected.insert(expected.end(), {"tag 59", "sprite 10", "bytes 07 00"});
  }

  void addOtherTags() {
    const ByteVector small{1, 2, 3};
    // Three bytes would fit the short header; the long form is forced to show that readers accept
    // it for small bodies too. The codes from 200 up have no decoder of their own and are compared
    // as raw bytes.
    builder.tag(200, small, TagHeaderForm::kLong);
    expected.insert(expected.end(), {"tag 200", "bytes 01 02 03"});
    builder.emptyTag(201);
    expected.insert(expected.end(), {"tag 201", "bytes"});
    const ByteVector big(100, 0x5A);
    builder.tag(202, big);
    std::string bigText = "bytes";
    // Built by hand in the form decodeBytes produces, since the line is too long for format.
    for (int i = 0; i < 100; ++i) bigText += " 5a";
    expected.insert(expected.end(), {"tag 202", bigText});
    builder.showFrame();
    expected.push_back("tag 1");
  }
};

TEST(MovieBuilderTest, HeaderFieldsAndTagForms) {
  SampleMovie sample;
  const ByteVector movie = sample.builder.build();
  // Guards the fixed offsets and the iterator arithmetic below against a movie that came out too
  // short.
  ASSERT_GT(movie.size(), 40u);
  EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "PMV");
  EXPECT_EQ(movie[3], 7);
  const uint32_t length = movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<uint32_t>(movie[7]) << 24;
  EXPECT_EQ(length, movie.size());
  MovieReader reader(movie.data(), static_cast<int32_t>(movie.size()), 8, 7, -1);
  EXPECT_EQ(reader.readRect(), (IntRect{0, 11000, 0, 8000}));
  EXPECT_EQ(reader.readU16(), 0x1800);
  // Three showFrame calls were made on the root: two with the frame content and one after the last
  // tags. Those inside the sprites do not count.
  EXPECT_EQ(reader.readU16(), 3) << "frame count of the root timeline";
  EXPECT_EQ(reader.position(), sample.builder.headerLength());
  // The forced long header of tag 200 and the automatic long one of tag 202.
  const std::string bytes(movie.begin(), movie.end());
  // The first two bytes are code * 64 + length, little-endian, where a length of 63 announces a
  // 4-byte length behind it. For code 200 this is 0x323F, stored as 3F 32, then the length 3. The
  // size 9 is passed because the text contains zero bytes.
  EXPECT_NE(bytes.find(std::string("\x3F\x32\x03\x00\x00\x00\x01\x02\x03", 9)), std::string::npos);
  // Code 202 gives 0x32BF, stored as BF 32, and the length 100 is 0x64. The builder chose this
  // form itself, as 100 does not fit below 63.
  EXPECT_NE(bytes.find(std::string("\xBF\x32\x64\x00\x00\x00\x5A", 7)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\x40\x32", 2)), std::string::npos) << "tag 201 short and empty";
}

TEST(MovieBuilderTest, EveryRecordReadsBackUnderEveryChunking) {
  SampleMovie sample;
  for (MovieCompression compression : {MovieCompression::kPlain, MovieCompression::kZlib}) {
    const ByteVector movie = sample.builder.build(compression);
    const int32_t size = static_cast<int32_t>(movie.size());
    const ReadResult whole = readInChunks(movie, size);
    // Reading in one piece comes first and must succeed, so that a wrong record is reported as
    // such and not as a fault of chunk size 1.
    ASSERT_EQ(whole.transcript, sample.expected) << firstDifference(whole.transcript, sample.expected);
    EXPECT_EQ(whole.header, "version 7 rect 0 11000 0 8000 rate 6144 frames 3");
    for (int32_t chunk = 1; chunk < size; ++chunk) {
      const ReadResult pieces = readInChunks(movie, chunk);
      ASSERT_EQ(pieces.transcript, sample.expected)
          << "chunk size " << chunk << ", " << firstDifference(pieces.transcript, sample.expected);
      ASSERT_EQ(pieces.header, whole.header) << "chunk size " << chunk;
    }
  }
}

TEST(MovieBuilderTest, EveryTruncationEndsInAnIncompleteTagWithoutOverrun) {
  SampleMovie sample;
  const ByteVector movie = sample.builder.build();
  const int32_t start = sample.builder.headerLength();
  // Starts with no tag data at all and ends with the whole movie, the one case in which the end
  // tag must be reached.
  for (size_t cut = static_cast<size_t>(start); cut <= movie.size(); ++cut) {
    // Exactly the bytes that arrived, so any read past them is caught.
    const std::vector<uint8_t> data(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(cut));
    const int32_t size = static_cast<int32_t>(cut);
    Transcript transcript;
    Decoder decoder(&transcript);
    int32_t position = start;
    int32_t code = 0;
    for (;;) {
      MovieReader reader(data.data(), size, position, 7, size);
      code = reader.readTagHeader(size);
      if (code < 0) break;
      decoder.decodeTag(reader, code, 0);
      position = reader.tagEnd();
      if (code == 0) break;
    }
    if (cut == movie.size()) {
      EXPECT_EQ(code, 0);
    } else {
      // A cut must look like data still to come, wherever it falls: in a tag header, in a body or
      // between two tags.
      ASSERT_EQ(code, MovieReader::kTagIncomplete) << "cut at " << cut;
    }
    // Must stand before the comparison: this form of std::equal reads as many expected lines as
    // the transcript has and does not check that they exist.
    ASSERT_LE(transcript.size(), sample.expected.size());
    ASSERT_TRUE(std::equal(transcript.begin(), transcript.end(), sample.expected.begin())) << "cut at " << cut;
  }
}

TEST(MovieBuilderTest, IrregularChunkSchedules) {
  SampleMovie sample;
  const ByteVector movie = sample.builder.build(MovieCompression::kZlib);
  // Sizes 3, 3, 2 and 1, 7 end a chunk exactly behind the 8-byte header, so inflateChunk is called
  // with nothing to unpack.
  for (std::initializer_list<int32_t> sizes : {std::initializer_list<int32_t>{3, 3, 2}, {1, 7, 13, 64},
                                               {65536}, {2, 1}}) {
    ProgressiveReader reader;
    ChunkFeeder feeder(movie.data(), static_cast<int32_t>(movie.size()), sizes);
    const uint8_t* chunk = nullptr;
    int32_t length = 0;
    while (feeder.next(&chunk, &length)) reader.receive(chunk, length);
    EXPECT_EQ(reader.result().transcript, sample.expected)
        << firstDifference(reader.result().transcript, sample.expected);
  }
}

TEST(MovieBuilderTest, ForcedRecordWidthsReadBackTheSame) {
  RecordWriter out;
  // 20 bits are far more than -5 to 5 needs. Readers must take the width from the record and
  // extend the sign from it, rather than expect the smallest width.
  out.rect({-5, 5, 0, 1}, 20);
  out.matrix(Matrix2D::makeFixed(0x20000, 3, -3, 0x10000, 1, 2), 24);
  ColourTransform t;
  t.blue = {255, -1};
  out.colourTransform(t, AlphaForm::kWithAlpha, 15);
  out.rect({0, 0, 0, 0});
  MovieReader reader(out.data(), out.length(), 0, 8, out.length());
  EXPECT_EQ(reader.readRect(), (IntRect{-5, 5, 0, 1}));
  EXPECT_EQ(reader.readMatrix(), Matrix2D::makeFixed(0x20000, 3, -3, 0x10000, 1, 2));
  EXPECT_EQ(transformText(reader.readColourTransform(AlphaForm::kWithAlpha)),
            transformText(asRead(t, AlphaForm::kWithAlpha)));
  // The empty rectangle needs no bits for its values, so its 5-bit width fills a single byte.
  // Standing one byte before the end shows that the three wide records were used up exactly.
  EXPECT_EQ(reader.position(), out.length() - 1);
  EXPECT_EQ(reader.readRect(), (IntRect{0, 0, 0, 0}));
  EXPECT_FALSE(reader.hasError());
}

TEST(MovieBuilderTest, DamagedMoviesAreReportedWithoutOverrun) {
  // A truncated tag body at the end of the data waits for more; a long
  // length with bit 31 is malformed; a missing end tag leaves the stream open.
  MovieBuilder truncated;
  truncated.placeObject(1, 1, Matrix2D{});
  // 0x0045 is code 1 with a length of 5, but only two body bytes follow. The end tag is left out
  // of the build, as its bytes would otherwise be taken for part of this body.
  truncated.rawBytes(ByteVector{0x45, 0x00, 1, 2});
  const ByteVector cut = truncated.build(MovieCompression::kPlain, EndTag::kOmit);
  MovieReader reader(cut.data(), static_cast<int32_t>(cut.size()), truncated.headerLength(), 8,
                     static_cast<int32_t>(cut.size()));
  ASSERT_EQ(reader.readTagHeader(static_cast<int32_t>(cut.size())), 4);
  reader.setPosition(reader.tagEnd());
  EXPECT_EQ(reader.readTagHeader(static_cast<int32_t>(cut.size())), MovieReader::kTagIncomplete);

  MovieBuilder negative;
  // 0x033F is code 12 with the mark for a long length, and the four FF bytes make that length
  // negative. No further data could complete such a tag, so the result is malformed and not
  // incomplete.
  negative.rawBytes(ByteVector{0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF});
  const ByteVector bad = negative.build();
  MovieReader badReader(bad.data(), static_cast<int32_t>(bad.size()), negative.headerLength(), 8, -1);
  EXPECT_EQ(badReader.readTagHeader(static_cast<int32_t>(bad.size())), MovieReader::kTagMalformed);

  // A shape record cut short inside its bit fields: the body ends in the
  // middle of an edge whose fields claim 17 bits each.
  MovieBuilder cutShape;
  // The bytes are the id 1, a rectangle of width 0 in one byte, no fills, no lines, the index
  // widths, and FF. FF begins an edge: the edge bit, the straight bit and four width bits of 15,
  // which make 17.
  cutShape.tag(2, ByteVector{1, 0, 0x00, 0x00, 0x00, 0x10, 0xFF});
  const ByteVector shapeMovie = cutShape.build(MovieCompression::kPlain, EndTag::kOmit);
  MovieReader shapeReader(shapeMovie.data(), static_cast<int32_t>(shapeMovie.size()), cutShape.headerLength(), 8,
                          static_cast<int32_t>(shapeMovie.size()));
  ASSERT_EQ(shapeReader.readTagHeader(static_cast<int32_t>(shapeMovie.size())), 2);
  shapeReader.setPosition(shapeReader.position() + 2);
  (void)shapeReader.readRect();
  // Steps over the two empty style counts and the width byte, so that the bit reader starts at FF,
  // the last byte.
  shapeReader.setPosition(shapeReader.position() + 3);
  shapeReader.clearBits();
  // Eight reads ask for 136 bits where 8 are left. They must end in the overflow mark and not in a
  // read past the data.
  for (int i = 0; i < 8; ++i) (void)shapeReader.readSBits(17);
  EXPECT_TRUE(shapeReader.hasOverflowed());
}

TEST(MovieBuilderTest, DeclaredLengthAndFrameCountCanBeForced) {
  MovieBuilder builder(6);
  builder.showFrame();
  builder.setFrameCount(9);
  builder.setDeclaredLength(10);
  const ByteVector movie = builder.build();
  EXPECT_EQ(movie[4], 10);
  // The frame count fills the last two bytes of the header, low byte first. The single showFrame
  // would have made it 1, so 9 proves that the forced value wins.
  EXPECT_EQ(movie[builder.headerLength() - 2], 9);
}

}  // namespace

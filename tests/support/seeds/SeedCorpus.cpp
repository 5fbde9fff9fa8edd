// seedcorpus: writes the fuzz targets' seed corpora and dictionaries from
// the test builders and the image tests' writers.
//
//   seedcorpus OUTPUT_DIR
//
// makes OUTPUT_DIR/<target>/ with one file per seed and OUTPUT_DIR/<target>.dict
// for every fuzz target. Each seed is framed as its target reads its input.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "render/tests/TestImageWriters.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MediaDefinitionTags.h"
#include "tests/support/MorphShapeBuilder.h"
#include "tests/support/MovieBuilder.h"

namespace {

using test_images::Bytes;

// One target's seeds and dictionary entries, written when it goes.
class TargetOutput {
 public:
  TargetOutput(const std::string& root, const char* target) : m_directory(root + "/" + target), m_dictionary(root + "/" + target + ".dict") {
    if (mkdir(m_directory.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "seedcorpus: cannot make %s\n", m_directory.c_str());
      m_failed = true;
    }
  }

  void seed(const uint8_t* data, size_t size) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%04zu", m_seeds++);
    writeFile(m_directory + name, data, size);
  }
  void seed(const Bytes& data) { seed(data.data(), data.size()); }
  void seed(uint8_t prefix, const uint8_t* data, size_t size) {
    Bytes framed{prefix};
    framed.insert(framed.end(), data, data + size);
    seed(framed);
  }

  void word(const std::string& name, const Bytes& bytes) {
    std::string line = name + "=\"";
    for (uint8_t b : bytes) {
      char escaped[8];
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
        escaped[0] = static_cast<char>(b);
        escaped[1] = 0;
      } else {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      }
      line += escaped;
    }
    m_words.push_back(line + "\"\n");
  }
  void word(const std::string& name, const char* text) {
    word(name, Bytes(text, text + std::strlen(text)));
  }

  // Writes the dictionary; false when a file of the target failed.
  [[nodiscard]] bool finish() {
    writeDictionary();
    return !m_failed;
  }

 private:
  void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) m_failed = true;
    if (file != nullptr && std::fclose(file) != 0) m_failed = true;
    if (m_failed) std::fprintf(stderr, "seedcorpus: cannot write %s\n", path.c_str());
  }
  void writeDictionary() {
    if (m_words.empty()) return;
    std::string text;
    for (const std::string& line : m_words) text += line;
    writeFile(m_dictionary, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  std::string m_directory;
  std::string m_dictionary;
  std::vector<std::string> m_words;
  size_t m_seeds = 0;
  bool m_failed = false;
};

// ---- Images ------------------------------------------------------------------

uint32_t big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
void putBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The file with its one IDAT's zlib stream stripped of the checksum that
// ends it. With stored (uncompressed) data, a mutated filter or sample byte
// then still inflates: the decoder fills its rows before the checksum is
// due. The fuzz target rewrites the chunk CRCs of its input.
Bytes withoutStreamChecksum(Bytes file) {
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = big32(&file[at]);
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0 && length > 4) {
      file.erase(file.begin() + static_cast<ptrdiff_t>(at + 8 + length - 4), file.begin() + static_cast<ptrdiff_t>(at + 8 + length));
      putBig32(&file[at], length - 4);
      const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], length));
      putBig32(&file[at + 8 + length - 4], crc);
      return file;
    }
    at += 12 + length;
  }
  return file;
}

void pngSeeds(TargetOutput& out) {
  const int sizes[][2] = {{1, 1}, {9, 1}, {1, 9}, {5, 3}, {17, 13}};
  uint32_t seed = test_images::forEachPngLayout(sizes, [&out](test_images::ImageLayout layout) {
    out.seed(test_images::writePng(layout));
    layout.compressionLevel = 0;
    out.seed(withoutStreamChecksum(test_images::writePng(layout)));
  });
  // Every filter, and data split over many IDAT chunks.
  for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
    test_images::ImageLayout layout;
    layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    layout.width = 7;
    layout.height = 5;
    layout.filters = filter;
    layout.idatBytes = 9;
    layout.seed = seed++;
    out.seed(test_images::writePng(layout));
  }
  const char* chunks[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA"};
  for (const char* chunk : chunks) out.word(std::string("chunk_") + chunk, chunk);
  out.word("signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  out.word("stored_block", Bytes{0x78, 0x01, 0x01});
}

void gifSeeds(TargetOutput& out) {
  uint32_t seed = 1;
  for (int globalColours : {0, 2, 4, 256}) {
    for (int localColours : {0, 16}) {
      if (globalColours == 0 && localColours == 0) continue;
      for (bool interlaced : {false, true}) {
        for (int transparent : {-1, 1}) {
          test_images::GifLayout layout;
          layout.globalColours = globalColours;
          layout.localColours = localColours;
          layout.interlaced = interlaced;
          layout.transparent = transparent;
          layout.secondFrame = transparent > 0;
          layout.screenWidth = 11;
          layout.screenHeight = 9;
          layout.left = 1, layout.top = 2, layout.width = 9, layout.height = interlaced ? 7 : 6;
          layout.seed = seed++;
          out.seed(test_images::writeGif(layout));
        }
      }
    }
  }
  out.word("signature87", "GIF87a");
  out.word("signature89", "GIF89a");
  out.word("control_extension", Bytes{0x21, 0xF9, 0x04});
  out.word("comment_extension", Bytes{0x21, 0xFE});
  out.word("application_extension", Bytes{0x21, 0xFF, 0x0B});
  out.word("image_separator", Bytes{0x2C});
  out.word("trailer", Bytes{0x3B});
}

void jpegSeeds(TargetOutput& out) {
  using test_images::JpegLayout;
  for (JpegLayout layout : {JpegLayout::kColour420, JpegLayout::kColour444, JpegLayout::kGrey, JpegLayout::kProgressive,
                            JpegLayout::kCmyk, JpegLayout::kRestarts}) {
    out.seed(test_images::compressImage(17, 9, layout).image);
    out.seed(test_images::compressImage(1, 1, layout).image);
  }
  test_images::Compressed parts = test_images::compressImage(8, 8, JpegLayout::kColour420, true);
  out.seed(parts.tables);
  const uint8_t markers[] = {0xD8, 0xC0, 0xC1, 0xC2, 0xC4, 0xCC, 0xDA, 0xDB, 0xDD, 0xD9, 0xE0, 0xEE, 0xFE, 0xD0};
  for (uint8_t marker : markers) {
    char name[16];
    std::snprintf(name, sizeof name, "marker_%02X", marker);
    out.word(name, Bytes{0xFF, marker});
  }
}

// ---- Loaded media wrapped as movies ----------------------------------------------

// Seeds of fuzz_SyntheticMovie: byte 0 the wrapper and version, byte 1 the
// streamed chunk size, then the media.
void syntheticMovieSeeds(TargetOutput& out) {
  const auto framed = [](uint8_t mode, uint8_t chunk, const Bytes& media) {
    Bytes seed{mode, chunk};
    seed.insert(seed.end(), media.begin(), media.end());
    return seed;
  };
  out.seed(framed(0x12, 0, test_images::writePng(test_images::ImageLayout{})));
  test_images::GifLayout gif;
  gif.globalColours = 4;
  gif.screenWidth = 5;
  gif.screenHeight = 3;
  gif.width = 5;
  gif.height = 3;
  out.seed(framed(0x0B, 0, test_images::writeGif(gif)));
  out.seed(framed(0x11, 0, test_images::compressImage(9, 7, test_images::JpegLayout::kColour420).image));
  // Layer-3 frames: version 1 at 128 kbit/s, 44.1 kHz (417 bytes), and
  // version 2 at 64 kbit/s, 22.05 kHz, one channel (208 bytes).
  const auto frames = [](uint8_t b1, uint8_t b2, uint8_t b3, size_t size, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
      Bytes frame(size, static_cast<uint8_t>(0x21 + i));
      frame[0] = 0xFF, frame[1] = b1, frame[2] = b2, frame[3] = b3;
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
  };
  const Bytes stereo = frames(0xFB, 0x90, 0x64, 417, 4);
  const Bytes mono = frames(0xF3, 0x80, 0xC4, 208, 5);
  out.seed(framed(0x00, 0, stereo));
  out.seed(framed(0x18, 0, mono));
  out.seed(framed(0x04, 0, stereo));
  out.seed(framed(0x14, 9, mono));
  out.seed(framed(0x0C, 40, frames(0xFB, 0xD8, 0x64, 1152, 2)));
  out.word("frame_v1", Bytes{0xFF, 0xFB, 0x90, 0x64});
  out.word("frame_v2_mono", Bytes{0xFF, 0xF3, 0x80, 0xC4});
  out.word("png_signature", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  out.word("gif_signature", "GIF89a");
  out.word("jpeg_start", Bytes{0xFF, 0xD8});
}

// ---- Bitmap definitions ----------------------------------------------------------

// Inputs of fuzz_BitmapDefinition: a selector byte (the tag in the low
// three bits, bit 4 a tables tag of the length in the next two bytes),
// then the tag body after the id.
void bitmapDefinitionSeeds(TargetOutput& out) {
  enum : uint8_t { kJpegWithTables = 0, kLossless = 1, kImage = 2, kImageAlpha = 3, kLosslessAlpha = 4, kTables = 0x10 };
  auto lossless = [](uint8_t format, uint16_t width, uint16_t height, int colours, const Bytes& data) {
    Bytes body{format, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
               static_cast<uint8_t>(height >> 8)};
    if (colours > 0) body.push_back(static_cast<uint8_t>(colours - 1));
    const ByteVector packed = deflateBytes(data.data(), static_cast<int32_t>(data.size()));
    body.insert(body.end(), packed.begin(), packed.end());
    return body;
  };
  auto framed = [&out](uint8_t selector, const Bytes& body) {
    Bytes input{selector};
    input.insert(input.end(), body.begin(), body.end());
    out.seed(input);
  };
  framed(kLossless, lossless(3, 5, 3, 2, Bytes(6 + 8 * 3, 1)));
  framed(kLosslessAlpha, lossless(3, 5, 3, 2, Bytes(8 + 8 * 3, 0x80)));
  framed(kLossless, lossless(4, 3, 2, 0, Bytes(8 * 2, 0x7C)));
  framed(kLosslessAlpha, lossless(5, 2, 2, 0, Bytes(16, 0x40)));
  framed(kLossless, lossless(0, 9, 2, 2, Bytes(6 + 8, 0xA5)));
  test_images::ImageLayout png;
  png.width = 5;
  png.height = 4;
  png.colourType = 6;
  framed(kImage, test_images::writePng(png));
  framed(kImage, test_images::writeGif(test_images::GifLayout{}));
  const Bytes jpeg = test_images::compressImage(9, 7, test_images::JpegLayout::kColour420).image;
  framed(kImage, jpeg);
  Bytes alpha{static_cast<uint8_t>(jpeg.size()), static_cast<uint8_t>(jpeg.size() >> 8), 0, 0};
  alpha.insert(alpha.end(), jpeg.begin(), jpeg.end());
  const Bytes plane(9 * 7, 0x60);
  const ByteVector packedPlane = deflateBytes(plane.data(), static_cast<int32_t>(plane.size()));
  alpha.insert(alpha.end(), packedPlane.begin(), packedPlane.end());
  framed(kImageAlpha, alpha);
  const test_images::Compressed split = test_images::compressImage(8, 8, test_images::JpegLayout::kColour444, true);
  Bytes withTables{kJpegWithTables | kTables, static_cast<uint8_t>(split.tables.size()),
                   static_cast<uint8_t>(split.tables.size() >> 8)};
  withTables.insert(withTables.end(), split.tables.begin(), split.tables.end());
  withTables.insert(withTables.end(), split.image.begin(), split.image.end());
  out.seed(withTables);
  out.word("png_signature", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  out.word("gif_signature", "GIF89a");
  out.word("jpeg_empty_prefix", Bytes{0xFF, 0xD9, 0xFF, 0xD8});
}

// ---- Drawing lists ---------------------------------------------------------------

// The operations of the drawing list target (movie/fuzz/DrawingListFuzz.cpp)
// and the operands each reads: coordinates below 64 are stage pixels,
// numbers below 248 are themselves, matrix choice 1 is a scale by 4 and a
// translation.
// ORDER: drawing list fuzz operations
enum DrawingOperation : uint8_t {
  kDrawMove, kDrawLine, kDrawCurve, kDrawSolidFill, kDrawGradientFill, kDrawBitmapFill, kDrawLineStyle,
  kDrawFillEnd, kDrawClear, kDrawClone, kDrawNow, kDrawMoveSprite, kDrawExactBounds, kDrawBatch,
};

void drawingListSeeds(TargetOutput& out) {
  auto colour = [](Bytes& b, uint32_t rgb) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(rgb >> (8 * i)));
  };
  auto square = [](Bytes& b, uint8_t from, uint8_t to) {
    b.insert(b.end(), {kDrawMove, from, from, kDrawLine, to, from, 0, kDrawLine, to, to, 0, kDrawLine, from, to, 0,
                       kDrawFillEnd});
  };
  auto twoStops = [&colour](Bytes& b, uint8_t shape, uint16_t modeAndFocal) {
    b.insert(b.end(), {kDrawGradientFill, shape, 2});
    colour(b, 0xFF0000);
    b.insert(b.end(), {100, 0});
    colour(b, 0x0000FF);
    b.insert(b.end(), {100, 0xF7});
    b.insert(b.end(), {1, 24, 24, static_cast<uint8_t>(modeAndFocal), static_cast<uint8_t>(modeAndFocal >> 8)});
  };
  {
    // At quality 2 (four sub-pixels a pixel).
    Bytes b{0x40, kDrawSolidFill};
    colour(b, 0x00FF00);
    b.push_back(100);
    square(b, 5, 40);
    b.push_back(kDrawNow);
    out.seed(b);
  }
  {
    Bytes b{0};
    twoStops(b, 1, 0);
    square(b, 0, 47);
    b.push_back(kDrawNow);
    twoStops(b, 0, 0x0480);  // radial, reflect, focal point
    square(b, 8, 30);
    out.seed(b);
  }
  for (uint8_t bitmap : {0, 1, 2, 3, 4, 5, 0x85}) {
    Bytes b{0, kDrawBitmapFill, bitmap, 1, 2, 2};
    square(b, 2, 44);
    b.push_back(kDrawNow);
    out.seed(b);
  }
  {
    Bytes b{0, kDrawLineStyle, 4};
    colour(b, 0x000000);
    b.insert(b.end(), {100, 0x20, 0, 3, 0, 0, 0});
    b.push_back(kDrawSolidFill);
    colour(b, 0xFF0000);
    b.push_back(100);
    b.insert(b.end(), {kDrawMove, 4, 40, kDrawCurve, 32, 0, 60, 40, kDrawLine, 4, 40, 0, kDrawFillEnd, kDrawNow,
                       kDrawClone, kDrawNow, kDrawMoveSprite, 3, 10, 10, kDrawExactBounds, 5, 2, 2, kDrawClear, 0,
                       kDrawNow});
    out.seed(b);
  }
  {
    // A clipping layer and a scaling grid over a bitmap and a gradient, at
    // the highest quality with area averaging.
    Bytes b{0xE3, kDrawBatch, kDrawBitmapFill, 0x45, 1, 0, 0};
    square(b, 0, 32);
    twoStops(b, 1, 0x0200);
    square(b, 2, 6);
    b.insert(b.end(), {kDrawBatch, kDrawNow});
    out.seed(b);
  }
}

// ---- Bytecode ------------------------------------------------------------------

struct OpcodeInfo {
  uint8_t code;
  int32_t operandSize;
};

constexpr OpcodeInfo kOpcodes[] = {
#define OPCODE_INFO(name, code, size, handler) {code, size},
    ENUMERATE_ACTION_OPCODES(OPCODE_INFO)
#undef OPCODE_INFO
};

using Item = BytecodeAssembler::Item;

// Values of every kind on the stack, then the opcode with a valid operand.
std::vector<uint8_t> blockUsing(const OpcodeInfo& op) {
  BytecodeAssembler code;
  code.constantPool({"a", "b", "length"});
  code.push({Item::string("x"), Item::integer(3), Item::number(2.5), Item::boolean(true), Item::null(),
             Item::undefined(), Item::constant(0), Item::floatNumber(1.5f), Item::reg(0)});
  code.push({Item::string("a"), Item::integer(2), Item::string("b"), Item::integer(1)});
  switch (static_cast<ActionOpcode>(op.code)) {
    case ActionOpcode::kConstantPool: code.constantPool({"p", "q"}); break;
    case ActionOpcode::kPush: code.push({Item::integer(7)}); break;
    case ActionOpcode::kJump:
    case ActionOpcode::kBranchIfTrue:
    case ActionOpcode::kWith: {
      BytecodeAssembler::Label label = code.newLabel();
      if (op.code == static_cast<uint8_t>(ActionOpcode::kJump)) code.jump(label);
      else if (op.code == static_cast<uint8_t>(ActionOpcode::kBranchIfTrue)) code.branchIfTrue(label);
      else code.with(label);
      code.pushInteger(1).op(ActionOpcode::kPop).bind(label);
      break;
    }
    case ActionOpcode::kDefineFunction: {
      BytecodeAssembler body;
      body.pushString("p").op(ActionOpcode::kGetVariable).op(ActionOpcode::kReturn);
      code.defineFunction("f", {"p"}, body).callFunction("f", {Item::integer(4)});
      break;
    }
    case ActionOpcode::kDefineFunction2: {
      BytecodeAssembler body;
      body.pushRegister(1).op(ActionOpcode::kReturn);
      code.defineFunction2("g", 3, 0x0001 | 0x0004 | 0x0010, {{1, "p"}, {0, "q"}}, body).callFunction("g", {Item::integer(4)});
      break;
    }
    case ActionOpcode::kTry: {
      BytecodeAssembler::Label tryEnd = code.newLabel(), catchEnd = code.newLabel(), finallyEnd = code.newLabel();
      code.tryBlock(0x03, tryEnd, catchEnd, finallyEnd, "e");
      code.pushString("thrown").op(ActionOpcode::kThrow).bind(tryEnd);
      code.pushString("e").op(ActionOpcode::kGetVariable).op(ActionOpcode::kPop).bind(catchEnd);
      code.pushInteger(0).op(ActionOpcode::kPop).bind(finallyEnd);
      break;
    }
    case ActionOpcode::kStoreRegister: code.storeRegister(1); break;
    // The timeline opcodes name the clip "c", the label "m" and the frame
    // label "a" of the fuzz target's small movie.
    case ActionOpcode::kSetTarget: code.op(op.code, {'c', 0}).op(ActionOpcode::kNextFrame); break;
    case ActionOpcode::kGotoLabel: code.op(op.code, {'a', 0}); break;
    case ActionOpcode::kSetTargetFromStack:
      code.pushString("c").op(op.code).op(ActionOpcode::kPreviousFrame);
      break;
    case ActionOpcode::kWaitForFrame: code.op(op.code, {2, 0, 1}).op(ActionOpcode::kPlay); break;
    case ActionOpcode::kWaitForFrameFromStack: code.pushString("c:m").op(op.code, {1}).op(ActionOpcode::kStop); break;
    case ActionOpcode::kGotoFrameFromStack: code.pushString("a").op(op.code, {3, 1, 0}); break;
    case ActionOpcode::kCallFrame: code.pushString("2").op(op.code, {}).pushString("c:m").op(op.code, {}); break;
    case ActionOpcode::kTargetPath: code.pushString("c").op(ActionOpcode::kGetVariable).op(op.code); break;
    case ActionOpcode::kRequestUrl: {
      const char operand[] = "http://a.example/p?q=1#f\0_layer1";
      code.op(op.code, std::vector<uint8_t>(operand, operand + sizeof operand));
      break;
    }
    case ActionOpcode::kRequestUrlFromStack:
      // A GET into a clip path, a POST into a level, and variables into a clip.
      code.pushString("http://a.example").pushString("/clip").op(op.code, {0x41});
      code.pushString("http://a.example/v").pushString("_layer2").op(op.code, {0x42});
      code.pushString("vars.txt").pushString("/").op(op.code, {0x80});
      break;
    default:
      if (op.code < 0x80) {
        code.op(op.code);
      } else {
        code.op(op.code, std::vector<uint8_t>(static_cast<size_t>(op.operandSize > 0 ? op.operandSize : 2), 0));
      }
      break;
  }
  code.end();
  return code.finish();
}

// Duplicating, removing and dragging clips from the target clip, with the
// depths where their limits lie, in a version 8 and a version 9 movie,
// without a target and on the timeline of the target's small movie.
void clipOpcodeSeeds(TargetOutput& out) {
  BytecodeAssembler code;
  code.push({Item::string(""), Item::string("copy"), Item::integer(0x4000)}).op(ActionOpcode::kDuplicateClip);
  code.push({Item::string("/"), Item::integer(7), Item::integer(0x7EFFFFFD)}).op(ActionOpcode::kDuplicateClip);
  code.push({Item::string("copy"), Item::string("neg"), Item::integer(-1)}).op(ActionOpcode::kDuplicateClip);
  code.push({Item::integer(0), Item::integer(0), Item::integer(100), Item::integer(50)});
  code.push({Item::integer(1), Item::integer(1), Item::string("copy")}).op(ActionOpcode::kBeginDrag);
  code.push({Item::integer(0), Item::integer(0), Item::string("")}).op(ActionOpcode::kBeginDrag);
  code.op(ActionOpcode::kEndDrag);
  code.pushString("copy").op(ActionOpcode::kRemoveClip);
  code.pushString("").op(ActionOpcode::kRemoveClip);
  code.op(ActionOpcode::kEndDrag).end();
  const std::vector<uint8_t> bytes = code.finish();
  out.seed(4, bytes.data(), bytes.size());
  out.seed(5, bytes.data(), bytes.size());
  out.seed(10, bytes.data(), bytes.size());
  out.seed(11, bytes.data(), bytes.size());
  // Push items of the depths at the clip limits.
  const std::pair<const char*, int32_t> depths[] = {{"depth_script_base", 0x4000},
                                                    {"depth_script_end", 0x104000},
                                                    {"depth_later_script_end", 0x7EFFFFF0},
                                                    {"depth_clone_max", 0x7EFFFFFD}};
  for (const auto& [name, depth] : depths) {
    BytecodeAssembler push;
    push.pushInteger(depth);
    out.word(name, push.finish());
  }
}

void interpreterSeeds(TargetOutput& out) {
  uint8_t version = 0;
  for (const OpcodeInfo& op : kOpcodes) {
    const std::vector<uint8_t> code = blockUsing(op);
    out.seed(version % 6, code.data(), code.size());
    // The same block on the timeline of the target's small movie (a first
    // byte from 6 to 11).
    out.seed(6 + version++ % 6, code.data(), code.size());
    char name[24];
    std::snprintf(name, sizeof name, "op_%02X", op.code);
    if (op.code < 0x80) out.word(name, Bytes{op.code});
    else out.word(name, Bytes{op.code, static_cast<uint8_t>(op.operandSize > 0 ? op.operandSize : 0), 0});
  }
  // A loop with a counter in a register and a function calling itself.
  BytecodeAssembler loop;
  BytecodeAssembler::Label top = loop.newLabel();
  loop.pushInteger(0).storeRegister(0).op(ActionOpcode::kPop).bind(top);
  loop.pushRegister(0).pushInteger(1).op(ActionOpcode::kAdd).storeRegister(0);
  loop.pushInteger(50).op(ActionOpcode::kLess2).branchIfTrue(top).end();
  const std::vector<uint8_t> code = loop.finish();
  out.seed(5, code.data(), code.size());
  // Functions by name whose bodies cannot see their local object (their
  // parameters stay in the frame): a recursion that reads, writes and
  // passes them, asks for this and arguments, calls a native in the middle
  // and throws to a catch, in versions 7 and 8, in and out of the timeline.
  BytecodeAssembler slotBody;
  BytecodeAssembler::Label recurse = slotBody.newLabel();
  BytecodeAssembler::Label notTwo = slotBody.newLabel();
  slotBody.pushString("n").op(ActionOpcode::kGetVariable).pushInteger(2).op(ActionOpcode::kEquals2);
  slotBody.op(ActionOpcode::kNot).branchIfTrue(notTwo);
  slotBody.pushString("this").op(ActionOpcode::kGetVariable).op(ActionOpcode::kPop);
  slotBody.pushString("arguments").op(ActionOpcode::kGetVariable).pushString("length").op(ActionOpcode::kGetMember);
  slotBody.op(ActionOpcode::kPop).bind(notTwo);
  slotBody.pushString("n").op(ActionOpcode::kGetVariable).pushInteger(1).op(ActionOpcode::kLess2);
  slotBody.op(ActionOpcode::kNot).branchIfTrue(recurse);
  slotBody.push({Item::string("m"), Item::integer(1), Item::string("String")}).op(ActionOpcode::kCallFunction);
  slotBody.op(ActionOpcode::kThrow).bind(recurse);
  slotBody.pushString("m").pushString("m").op(ActionOpcode::kGetVariable).pushString("x");
  slotBody.op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  slotBody.pushString("m").op(ActionOpcode::kGetVariable).pushString("n").op(ActionOpcode::kGetVariable);
  slotBody.pushInteger(1).op(ActionOpcode::kSubtract).push({Item::integer(2), Item::string("s")});
  slotBody.op(ActionOpcode::kCallFunction).op(ActionOpcode::kReturn);
  BytecodeAssembler slots;
  BytecodeAssembler::Label tryEnd = slots.newLabel(), catchEnd = slots.newLabel();
  slots.defineFunction("s", {"n", "m"}, slotBody);
  slots.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
  slots.callFunction("s", {Item::integer(4), Item::string("a")}).op(ActionOpcode::kPop).bind(tryEnd);
  slots.pushString("e").op(ActionOpcode::kGetVariable).op(ActionOpcode::kPop).bind(catchEnd);
  slots.callFunction("s", {Item::integer(1)}).op(ActionOpcode::kPop).end();
  const std::vector<uint8_t> slotCode = slots.finish();
  for (const uint8_t selector : {3, 4, 9, 10}) out.seed(selector, slotCode.data(), slotCode.size());
  out.word("clip_path", "c:m");
  out.word("frame_label", "a");
  // A function that calls itself twice a call, its parameter by name and
  // in a register: it compares n with a constant and returns n early, or
  // pushes n less a constant and the count and name of each call, and
  // returns the calls' sum. Its body runs from its kept entries after the
  // first calls.
  for (const bool registers : {false, true}) {
    BytecodeAssembler body;
    const BytecodeAssembler::Label recurse = body.newLabel();
    auto pushN = [&]() {
      if (registers) {
        body.pushRegister(1);
      } else {
        body.pushString("n").op(ActionOpcode::kGetVariable);
      }
    };
    pushN();
    body.pushInteger(2).op(ActionOpcode::kLess2).op(ActionOpcode::kNot).branchIfTrue(recurse);
    pushN();
    body.op(ActionOpcode::kReturn).bind(recurse);
    for (const int32_t step : {1, 2}) {
      pushN();
      body.pushInteger(step).op(ActionOpcode::kSubtract).push({Item::integer(1), Item::string("fib")});
      body.op(ActionOpcode::kCallFunction);
    }
    body.op(ActionOpcode::kAdd2).op(ActionOpcode::kReturn);
    BytecodeAssembler calls;
    if (registers) {
      calls.defineFunction2("fib", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
    } else {
      calls.defineFunction("fib", {"n"}, body);
    }
    calls.pushString("r").callFunction("fib", {Item::integer(9)}).op(ActionOpcode::kSetVariable).end();
    const std::vector<uint8_t> callCode = calls.finish();
    out.seed(registers ? 5 : 4, callCode.data(), callCode.size());
  }
  // Every display property of the target clip set and read back, with
  // indexes on both sides of the table.
  BytecodeAssembler properties;
  for (int32_t index = -1; index <= 22; ++index) {
    properties.push({Item::string(""), Item::integer(index), Item::number(index * 7.5)});
    properties.op(ActionOpcode::kSetProperty);
    properties.push({Item::string(""), Item::integer(index)}).op(ActionOpcode::kGetProperty).op(ActionOpcode::kPop);
  }
  properties.end();
  const std::vector<uint8_t> propertyCode = properties.finish();
  out.seed(5, propertyCode.data(), propertyCode.size());
  out.seed(11, propertyCode.data(), propertyCode.size());
  clipOpcodeSeeds(out);
  for (uint8_t type = 0; type <= 9; ++type) {
    char name[24];
    std::snprintf(name, sizeof name, "push_type_%u", type);
    out.word(name, Bytes{0x96, 0x05, 0x00, type});
  }
  // The URLs the player serves itself, queued by both request opcodes.
  BytecodeAssembler requests;
  const char print[] = "printvector:framebounds\0/";
  requests.op(ActionOpcode::kRequestUrl, std::vector<uint8_t>(print, print + sizeof print));
  requests.pushString("callmethod:f,x").pushString("").op(ActionOpcode::kRequestUrlFromStack, {0x00});
  requests.end();
  const std::vector<uint8_t> requestCode = requests.finish();
  out.seed(4, requestCode.data(), requestCode.size());
  out.word("print_prefix", PlayerNames::kPrintVectorPrefix);
  out.word("print_bitmap_prefix", PlayerNames::kPrintBitmapPrefix);
  out.word("print_frame_bounds", PlayerNames::kPrintFrameBoundsOption);
  out.word("print_movie_bounds", PlayerNames::kPrintMovieBoundsOption);
  out.word("method_call_prefix", PlayerNames::kMethodCallPrefix);
  out.word("no_body_scheme", PlayerNames::kNoBodyScheme);
}

// Calls and returns that go on in kept decoded bodies while something
// changes on the way: a pool that the innermost call of a recursion sets,
// a valueOf that runs the caller's own body under another pool, a callee
// that replaces its caller's function and its own, an exception through
// kept frames into a catch, calls that end a with block and a try block,
// and a body and an action whose last instruction is a call. Each body is
// called a few times, so that its later calls run from its kept table; in
// version 8 off and on the timeline, by name and in registers.
void callContinuationSeeds(TargetOutput& out) {
  using Op = ActionOpcode;
  using Label = BytecodeAssembler::Label;
  constexpr uint16_t kNoObjects = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;
  for (const bool registers : {false, true}) {
    auto pushN = [registers](BytecodeAssembler& code) -> BytecodeAssembler& {
      return registers ? code.pushRegister(1) : code.pushString("n").op(Op::kGetVariable);
    };
    auto define = [registers](BytecodeAssembler& code, const char* name, const BytecodeAssembler& body) {
      if (registers) {
        code.defineFunction2(name, 4, kNoObjects, {{1, "n"}}, body);
      } else {
        code.defineFunction(name, {"n"}, body);
      }
    };
    // f(n) { if (n > 0) f(n - 1) else <pool "inner">; return pool entry 0 + n }
    BytecodeAssembler f;
    const Label innermost = f.newLabel();
    const Label shared = f.newLabel();
    pushN(f).pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(innermost);
    pushN(f).pushInteger(1).op(Op::kSubtract).push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction);
    f.op(Op::kPop).jump(shared);
    f.bind(innermost).constantPool({"inner"});
    f.bind(shared).push({Item::constant(0)});
    pushN(f).op(Op::kAdd2).op(Op::kReturn);
    // v(n) { return 1 + o } with o.valueOf() { return f(0) }
    BytecodeAssembler valueOf;
    valueOf.callFunction("f", {Item::integer(0)}).op(Op::kReturn);
    BytecodeAssembler pools;
    pools.constantPool({"outer"});
    define(pools, "f", f);
    pools.pushString("o").pushString("valueOf").defineFunction("", {}, valueOf);
    pools.pushInteger(1).op(Op::kInitObject).op(Op::kSetVariable);
    for (int round = 0; round < 3; ++round) {
      pools.pushString("r").callFunction("f", {Item::integer(2)}).op(Op::kSetVariable);
      pools.pushString("s").pushInteger(1).pushString("o").op(Op::kGetVariable).op(Op::kAdd2).op(Op::kSetVariable);
    }
    pools.end();
    const std::vector<uint8_t> poolCode = pools.finish();
    out.seed(4, poolCode.data(), poolCode.size());
    out.seed(10, poolCode.data(), poolCode.size());
    // g(n) { if (n == 1) { f = h; g = h } return n } with f(n) { g(n); g(n); return n } and
    // h a longer body; then thrower(n) { if (n > 0) thrower(n - 1); throw n } caught in c(n).
    BytecodeAssembler caller;
    for (int call = 0; call < 2; ++call) {
      pushN(caller).push({Item::integer(1), Item::string("g")}).op(Op::kCallFunction).op(Op::kPop);
    }
    pushN(caller).op(Op::kReturn);
    BytecodeAssembler replacing;
    const Label keep = replacing.newLabel();
    pushN(replacing).pushInteger(1).op(Op::kEquals2).op(Op::kNot).branchIfTrue(keep);
    replacing.pushString("f").pushString("h").op(Op::kGetVariable).op(Op::kSetVariable);
    replacing.pushString("g").pushString("h").op(Op::kGetVariable).op(Op::kSetVariable);
    replacing.bind(keep);
    pushN(replacing).op(Op::kReturn);
    BytecodeAssembler longer;
    for (int index = 0; index < 40; ++index) longer.pushInteger(index).op(Op::kPop);
    pushN(longer).pushInteger(2).op(Op::kMultiply).op(Op::kReturn);
    BytecodeAssembler thrower;
    const Label throws = thrower.newLabel();
    pushN(thrower).pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(throws);
    pushN(thrower).pushInteger(1).op(Op::kSubtract).push({Item::integer(1), Item::string("thrower")});
    thrower.op(Op::kCallFunction).op(Op::kPop);
    thrower.bind(throws);
    pushN(thrower).op(Op::kThrow);
    BytecodeAssembler catcher;
    const Label tryEnd = catcher.newLabel();
    const Label catchEnd = catcher.newLabel();
    catcher.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
    pushN(catcher).push({Item::integer(1), Item::string("thrower")}).op(Op::kCallFunction).op(Op::kPop);
    catcher.jump(catchEnd).bind(tryEnd);
    catcher.pushString("e").op(Op::kGetVariable).op(Op::kReturn);
    catcher.bind(catchEnd);
    // A call that ends a with block, one that ends a try block, and the
    // body's last instruction a call.
    const Label blockEnd = catcher.newLabel();
    catcher.push({Item::string("x"), Item::integer(1), Item::integer(1)}).op(Op::kInitObject).with(blockEnd);
    pushN(catcher).push({Item::integer(1), Item::string("h")}).op(Op::kCallFunction);
    catcher.bind(blockEnd).op(Op::kPop);
    const Label finallyTry = catcher.newLabel();
    const Label finallyEnd = catcher.newLabel();
    catcher.tryBlock(0x02, finallyTry, -1, finallyEnd, "e");
    pushN(catcher).push({Item::integer(1), Item::string("h")}).op(Op::kCallFunction);
    catcher.bind(finallyTry).pushString("x").op(Op::kGetVariable).op(Op::kPop);
    catcher.bind(finallyEnd).op(Op::kPop);
    pushN(catcher).push({Item::integer(1), Item::string("h")}).op(Op::kCallFunction);
    BytecodeAssembler calls;
    define(calls, "f", caller);
    define(calls, "g", replacing);
    define(calls, "h", longer);
    define(calls, "thrower", thrower);
    define(calls, "c", catcher);
    for (int n = 0; n < 4; ++n) {
      calls.callFunction("f", {Item::integer(n)}).op(Op::kPop);
      calls.callFunction("c", {Item::integer(n)}).op(Op::kPop);
    }
    // The action's last instruction is a call, with no end after it.
    calls.callFunction("c", {Item::integer(2)});
    const std::vector<uint8_t> callCode = calls.finish();
    out.seed(4, callCode.data(), callCode.size());
    out.seed(10, callCode.data(), callCode.size());
  }
}

// ---- Movies ------------------------------------------------------------------

// Every tag code the loader and its handlers know.
constexpr int32_t kTagCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19,
                                 20, 21, 22, 23, 26, 28, 32, 33, 34, 35, 36, 37, 39, 43, 45, 46, 48, 56, 57,
                                 59, 60, 61, 62, 65, 66, 67, 68, 69, 70, 71, 73, 74, 75, 78, 80, 81, 83, 84};

ShapeBuilder squareShape() {
  ShapeBuilder shape;
  shape.setFill0(shape.addSolidFill(0xFF3366CC));
  shape.setLine(shape.addLineStyle(20, 0xFF000000));
  shape.rectangle({0, 400, 0, 400});
  return shape;
}

ByteVector actionBytes(const BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// A body for a tag the builder has no writer for: an id and a few fields.
void genericTag(MovieBuilder& movie, int32_t code) {
  RecordWriter body;
  body.u16(40 + static_cast<uint32_t>(code));
  for (int i = 0; i < 6; ++i) body.u16(static_cast<uint32_t>(i * 3 + code));
  body.string("name");
  movie.tag(code, body);
}

// A movie that shows the tag of the given code among the usual ones.
MovieBuilder movieWithTag(int32_t code) {
  MovieBuilder movie(code == 69 || code >= 70 ? 8 : 6);
  const ShapeBuilder shape = squareShape();
  switch (code) {
    case 0: break;
    case 1: movie.showFrame(); break;
    case 2: case 22: case 32: case 83: movie.defineShape(code, 1, shape); movie.placeObject(1, 1, Matrix2D()); break;
    case 4: movie.defineShape(2, 1, shape); movie.placeObject(1, 1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 200, 100)); break;
    case 5: case 28:
      movie.defineShape(2, 1, shape);
      movie.placeObject(1, 1, Matrix2D());
      movie.showFrame();
      if (code == 5) movie.removeObject(1, 1);
      else movie.removeObject2(1);
      break;
    case 9: movie.backgroundColour(0xFF8040); break;
    case 12: {
      BytecodeAssembler code;
      code.pushString("v").pushInteger(3).op(ActionOpcode::kSetVariable).end();
      movie.doAction(actionBytes(code));
      break;
    }
    case 14: addSoundTags(movie, {0x02, 0x12, 0x22, 0x32}); break;
    case 15: {
      addSoundTags(movie, {0x02});
      SoundInfoRecord info;
      info.loopCount = 2;
      movie.startSound(10, info);
      break;
    }
    case 26: case 70: {
      movie.defineShape(2, 1, shape);
      Placement placement;
      placement.id = 1;
      placement.matrix = Matrix2D();
      placement.ratio = 3;
      placement.name = "clip";
      placement.clipDepth = code == 70 ? std::optional<uint16_t>(4) : std::nullopt;
      if (code == 70) {
        placement.blendMode = 2;
        // One blur: its type byte and 9 bytes of record.
        ByteVector filters = {1, 1};
        filters.insert(filters.end(), 9, 0x10);
        placement.filters = filters;
        placement.cacheAsBitmap = 1;
        movie.placeObject3(placement);
      } else {
        movie.placeObject2(placement);
      }
      break;
    }
    case 39: {
      TimelineBuilder sprite;
      sprite.placeObject(1, 1, Matrix2D());
      sprite.showFrame();
      sprite.removeObject2(1);
      sprite.showFrame();
      movie.defineShape(2, 1, shape);
      movie.defineSprite(2, sprite);
      movie.placeObject(2, 1, Matrix2D());
      break;
    }
    case 43: movie.frameLabel("a"); break;
    case 56: case 57: case 71: {
      // Exports its shape and imports it back by name from a library; the
      // loader's fuzz target gives the library the same bytes, so the movie
      // imports from itself.
      movie.defineShape(2, 1, shape);
      RecordWriter exports;
      exports.u16(1);
      exports.u16(1);
      exports.string("lib");
      movie.tag(56, exports);
      if (code != 56) {
        RecordWriter import;
        import.string("library.pmv");
        if (code == 71) {
          import.u8(1);
          import.u8(0);
        }
        import.u16(1);
        import.u16(20);
        import.string("lib");
        movie.tag(code, import);
      }
      movie.placeObject(code == 56 ? 1 : 20, 1, Matrix2D());
      break;
    }
    case 59: {
      TimelineBuilder sprite;
      sprite.showFrame();
      movie.defineSprite(3, sprite);
      BytecodeAssembler code;
      code.pushString("w").pushInteger(1).op(ActionOpcode::kSetVariable).end();
      movie.initActions(3, actionBytes(code));
      break;
    }
    case 7: case 17: case 23: case 34: {
      // A button of either form whose up and hit records show the square,
      // with its sounds or colours for the extra tags.
      movie.defineShape(2, 1, shape);
      std::vector<ButtonCharacter> records(2);
      records[0].states = 0x07, records[0].id = 1, records[0].depth = 1;
      records[1].states = 0x08, records[1].id = 1, records[1].depth = 2;
      BytecodeAssembler actions;
      actions.pushString("pressed").pushInteger(1).op(ActionOpcode::kSetVariable).end();
      if (code == 34) {
        movie.defineButton2(3, 1, records, {{0x0001, actionBytes(actions)}, {0x0108, actionBytes(actions)}});
      } else {
        movie.defineButton(3, records, actionBytes(actions));
      }
      if (code == 17) {
        addSoundTags(movie, {0x02});
        TimelineBuilder::ButtonSound sounds[4];
        sounds[1].id = 10;
        sounds[1].info.loopCount = 2;
        movie.buttonSounds(3, sounds);
      }
      if (code == 23) {
        ColourTransform half;
        half.setIdentity();
        half.red.multiplier = 128;
        movie.buttonColours(3, {half, half});
      }
      movie.placeObject(3, 1, Matrix2D());
      break;
    }
    case 60: addVideoTag(movie); break;
    case 69: movie.fileAttributes(0x08); break;
    default: genericTag(movie, code); break;
  }
  movie.showFrame();
  return movie;
}

// A timeline that places, moves, replaces and removes nodes over frames,
// with sprites that have timelines of their own, so that playing it and
// seeking back rebuilds the display list. Before version 6 a placement at
// a taken depth stacks a second node there.
MovieBuilder rebuildingMovie(int version) {
  MovieBuilder movie(version);
  movie.defineShape(2, 1, squareShape());
  TimelineBuilder inner;
  inner.placeObject(1, 1, Matrix2D());
  inner.showFrame();
  inner.moveObject(1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 40, 0));
  inner.showFrame();
  movie.defineSprite(2, inner);
  movie.frameLabel("a");
  movie.placeObject(2, 1, Matrix2D());
  Placement named;
  named.depth = 2;
  named.id = 1;
  named.name = "n";
  movie.placeObject2(named);
  movie.showFrame();
  movie.moveObject(1, Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 100, 0));
  movie.removeObject2(2);
  movie.placeObject(2, 3, Matrix2D());
  movie.showFrame();
  Placement replaced;
  replaced.depth = 1;
  replaced.move = true;
  replaced.id = 1;
  movie.placeObject2(replaced);
  movie.placeObject(2, 2, Matrix2D());
  movie.placeObject(1, 2, Matrix2D());
  movie.removeObject(2, 3);
  movie.showFrame();
  BytecodeAssembler back;
  back.op(static_cast<uint8_t>(0x81), {1, 0}).end();  // go to frame 2
  movie.doAction(actionBytes(back));
  movie.showFrame();
  return movie;
}

void movieSeeds(TargetOutput& loader, TargetOutput& reader) {
  std::vector<MovieBuilder> movies;
  for (int32_t code : kTagCodes) movies.push_back(movieWithTag(code));
  for (int version : {4, 5, 6, 8}) movies.push_back(rebuildingMovie(version));
  for (const MovieBuilder& movie : movies) {
    const ByteVector plain = movie.build();
    // Whole chunks, chunks of 36 bytes, and the compressed form.
    Bytes framed{0x3F, 0x00};
    framed.insert(framed.end(), plain.begin(), plain.end());
    loader.seed(framed);
    framed[0] = 0x85;
    loader.seed(framed);
    const ByteVector packed = movie.build(MovieCompression::kZlib);
    Bytes compressed{0x7F, 0x00};
    compressed.insert(compressed.end(), packed.begin(), packed.end());
    loader.seed(compressed);
    const int32_t tagsAt = movie.headerLength();
    reader.seed(0x00, plain.data() + tagsAt, plain.size() - static_cast<size_t>(tagsAt));
  }
  // Load targets other than the movie: a level's variables, a policy file
  // and a package.
  const Bytes variables = {'a', '=', '1', '&', 'b', '=', 't', 'w', 'o'};
  for (uint8_t mode : {0x04, 0x08, 0x0C}) {
    Bytes framed{0x3F, mode};
    framed.insert(framed.end(), variables.begin(), variables.end());
    loader.seed(framed);
  }
  // Streamed sound (the streaming-audio flag, the load for the movie):
  // six whole frames, in chunks of 442 bytes and of 36 with the length
  // announced.
  Bytes frames;
  for (int32_t i = 0; i < 6; ++i) {
    Bytes frame(417, static_cast<uint8_t>(0x21 + i));
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  for (uint8_t control : {0x3F, 0x85}) {
    Bytes framed{control, 0x01};
    framed.insert(framed.end(), frames.begin(), frames.end());
    loader.seed(framed);
  }
  for (TargetOutput* out : {&loader, &reader}) {
    for (int32_t code : kTagCodes) {
      char name[24];
      std::snprintf(name, sizeof name, "tag_%d_long", code);
      out->word(name, Bytes{static_cast<uint8_t>(code << 6 | 0x3F), static_cast<uint8_t>(code >> 2)});
      std::snprintf(name, sizeof name, "tag_%d_empty", code);
      out->word(name, Bytes{static_cast<uint8_t>(code << 6), static_cast<uint8_t>(code >> 2)});
    }
  }
  loader.word("signature_plain", "PMV");
  loader.word("signature_zlib", "ZMV");
}

// ---- Shapes ------------------------------------------------------------------

// The shape decoder's input: a variant byte (its low nibble indexes the
// target's tag codes: 2, 22, 32, 67, 80, 83, then morphs 46, 68, 81, 84,
// then 0 for a glyph), a settings byte, then the shape's data.
constexpr int32_t kShapeTagCodes[] = {2, 22, 32, 67, 80, 83};
constexpr int32_t kMorphTagCodes[] = {46, 68, 81, 84};
constexpr uint8_t kGlyphVariant = 10;

ShapeBuilder seedShape(int32_t code) {
  const Matrix2D gradient = Matrix2D::makeFixed(1 << 9, 0, 0, 1 << 9, 400, 400);
  ShapeBuilder shape;
  const int solid = shape.addSolidFill(0x80FF2010);
  const int linear = shape.addGradientFill(0x10, gradient, {{0, 0xFF0000FF}, {128, 0xFF00FF00}, {255, 0x80FF0000}});
  const int radial = shape.addGradientFill(0x12, gradient, {{0, 0xFF0000FF}, {255, 0xFFFF0000}}, 0x40);
  const int focal = shape.addGradientFill(0x13, gradient, {{0, 0xFF00FF00}, {255, 0xFF0000FF}}, 0x80, -100);
  const int bitmap = shape.addBitmapFill(0x41, 3, Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 0, 0));
  const bool flagged = code == 67 || code == 80 || code == 83;
  const int thin = shape.addLineStyle(20, 0xFF000000);
  const int thick = flagged ? shape.addLineStyle(200, 0x0026, 0x0280, 0xFF00FFFF) : shape.addLineStyle(200, 0xFF00FFFF);
  shape.setFill0(solid);
  shape.setFill1(linear);
  shape.setLine(thin);
  shape.rectangle({0, 800, 0, 800});
  shape.setFill0(radial);
  shape.setFill1(0);
  shape.setLine(thick);
  shape.moveTo(100, 100);
  shape.curveTo(400, -100, 700, 100);
  shape.curveTo(900, 400, 700, 700);
  shape.lineTo(100, 100);
  shape.setFill0(focal);
  shape.setFill1(bitmap);
  shape.moveTo(200, 200);
  shape.lineTo(300, 201);
  shape.lineTo(300, 300);
  shape.lineTo(200, 200);
  if (code != 2) {
    shape.newStyles();
    shape.setFill1(shape.addSolidFill(0xFF112233));
    shape.setLine(shape.addLineStyle(40, 0xFF445566));
    shape.rectangle({-300, 300, -300, 300});
  }
  return shape;
}

MorphShapeBuilder seedMorph() {
  const Matrix2D start = Matrix2D::makeFixed(1 << 9, 0, 0, 1 << 9, 400, 400);
  const Matrix2D end = Matrix2D::makeFixed(1 << 10, 1 << 7, 0, 1 << 8, 200, 600);
  MorphShapeBuilder morph;
  const int solid = morph.addSolidFill(0xFF0000FF, 0x80FF0000);
  const int focal = morph.addGradientFill(0x13, start, end, {{0, 0xFF00FF00, 40, 0xFF0000FF}, {255, 0xFF0000FF, 200, 0}},
                                          0x40, 100, -200);
  const int bitmap = morph.addBitmapFill(0x42, 3, start, end);
  const int line = morph.addLineStyle(20, 200, 0xFF000000, 0xFFFFFFFF, 0x0020, 0x0200);
  morph.start().setFill0(solid);
  morph.start().setFill1(focal);
  morph.start().setLine(line);
  morph.start().rectangle({0, 800, 0, 800});
  morph.start().setFill0(bitmap);
  morph.start().setFill1(0);
  morph.start().moveTo(100, 100);
  morph.start().curveTo(400, -100, 700, 100);
  morph.start().lineTo(100, 100);
  morph.end().rectangle({-200, 1000, 100, 700});
  morph.end().moveTo(50, 300);
  morph.end().lineTo(600, 20);
  morph.end().curveTo(300, 300, 50, 300);
  return morph;
}

void shapeSeeds(TargetOutput& out) {
  const uint8_t settings[] = {0x03, 0x07, 0x81, 0x44};
  uint8_t variant = 0;
  for (int32_t code : kShapeTagCodes) {
    RecordWriter data;
    seedShape(code).write(&data, colourFormOf(code), lineFormOf(code));
    for (uint8_t setting : settings) {
      Bytes framed{static_cast<uint8_t>(variant | (setting & 0x30)), setting};
      framed.insert(framed.end(), data.data(), data.data() + data.length());
      out.seed(framed);
    }
    ++variant;
  }
  for (int32_t code : kMorphTagCodes) {
    const ByteVector data = seedMorph().data(code);
    for (uint8_t setting : settings) {
      Bytes framed{static_cast<uint8_t>(variant | (setting & 0x70)), setting};
      framed.insert(framed.end(), data.begin(), data.end());
      out.seed(framed);
    }
    ++variant;
  }
  MorphPath glyph;
  glyph.setFill1(1);
  glyph.rectangle({0, 500, 0, 700});
  glyph.moveTo(100, 100);
  glyph.curveTo(300, 0, 400, 400);
  glyph.lineTo(100, 100);
  RecordWriter glyphData;
  glyph.write(&glyphData, 1, 0);
  Bytes framed{kGlyphVariant, 0x07};
  framed.insert(framed.end(), glyphData.data(), glyphData.data() + glyphData.length());
  out.seed(framed);
  out.word("count_escape", Bytes{0xFF});
  for (uint8_t type : {0x10, 0x12, 0x13, 0x40, 0x41, 0x42, 0x43}) {
    char name[16];
    std::snprintf(name, sizeof name, "fill_%02X", type);
    out.word(name, Bytes{type});
  }
}

// ---- Input events ------------------------------------------------------------

// The input target's events (player/fuzz/InputEventsFuzz.cpp): kind, x, y
// as signed 16-bit values and an argument byte; kinds 0 move, 1 press,
// 2 release, 3 wheel, 4 key down, 5 key up, 6 key press, 7 frame, 8 lost
// capture, 9 window focus, 10 directional and tab focus; 0x40 marks a
// special key, 0x80 a far point.
void addInputEvent(Bytes& out, uint8_t kind, int16_t x, int16_t y, uint8_t argument) {
  out.push_back(kind);
  out.push_back(static_cast<uint8_t>(x & 0xFF));
  out.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(y & 0xFF));
  out.push_back(static_cast<uint8_t>((y >> 8) & 0xFF));
  out.push_back(argument);
}

// Movies with buttons, a sprite and a rebuild, each behind a script of
// events that presses the button with the pointer and the keyboard.
void inputEventSeeds(TargetOutput& out) {
  Bytes events;
  addInputEvent(events, 0, 10, 10, 0);
  addInputEvent(events, 1, 10, 10, 0);
  addInputEvent(events, 2, 10, 10, 0);
  addInputEvent(events, 0, 50, 50, 1);
  addInputEvent(events, 1, 50, 50, 0);
  addInputEvent(events, 0, 10, 10, 0);
  addInputEvent(events, 2, 60, 60, 0);
  addInputEvent(events, 0x44, 0, 0, 18);
  addInputEvent(events, 0x46, 0, 0, 18);
  addInputEvent(events, 0x46, 0, 0, 13);
  addInputEvent(events, 6, 0, 0, 32);
  addInputEvent(events, 7, 0, 0, 0);
  addInputEvent(events, 3, 10, 10, 3);
  addInputEvent(events, 0x80, 300, -300, 0);
  addInputEvent(events, 8, 0, 0, 1);
  addInputEvent(events, 10, 0, 0, 5);
  addInputEvent(events, 9, 0, 0, 0);
  const uint8_t count = static_cast<uint8_t>(events.size() / 6);
  std::vector<MovieBuilder> movies;
  for (int32_t code : {7, 17, 23, 34, 26, 39, 66}) movies.push_back(movieWithTag(code));
  movies.push_back(rebuildingMovie(8));
  for (const MovieBuilder& movie : movies) {
    const ByteVector plain = movie.build();
    Bytes framed{count};
    framed.insert(framed.end(), events.begin(), events.end());
    framed.insert(framed.end(), plain.begin(), plain.end());
    out.seed(framed);
  }
}

// ---- Markup ------------------------------------------------------------------

// Markup texts, each behind an options byte (version 8, or 5 with white
// space skipped), and the tokenizer's prefixes and references as words.
void markupSeeds(TargetOutput& out) {
  const char* texts[] = {
      "<a href='x.html' title=\"t\">link</a>",
      "<?xml version='1.0'?><!DOCTYPE d [<!ENTITY e 'v'>]><d><![CDATA[<raw>]]></d>",
      "a &lt;&amp;&#65;&#x42;&#x93FA; b<!-- c --><x/>",
      "<p>  one\n two </p>  <br/>",
      "<x a='1\n2' b='3'>",
  };
  for (const char* text : texts) {
    for (uint8_t options : {uint8_t{4}, uint8_t{0x21}}) {
      out.seed(options, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
  }
  int number = 0;
  for (const char* word : {"<?", "?>", "<!DOCTYPE", "<![CDATA[", "]]>", "<!--", "-->", "/>", "&#x", "&#", "&amp;", "='"}) {
    out.word("markup_" + std::to_string(number++), word);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seedcorpus OUTPUT_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "seedcorpus: cannot make %s\n", root.c_str());
    return 1;
  }
  bool failed = false;
  {
    TargetOutput png(root, "fuzz_PngDecoder"), gif(root, "fuzz_GifDecoder"), jpeg(root, "fuzz_JpegDecoder");
    pngSeeds(png);
    gifSeeds(gif);
    jpegSeeds(jpeg);
    TargetOutput interpreter(root, "fuzz_Interpreter");
    interpreterSeeds(interpreter);
    callContinuationSeeds(interpreter);
    TargetOutput loader(root, "fuzz_StreamLoader"), reader(root, "fuzz_MovieReader");
    movieSeeds(loader, reader);
    TargetOutput markup(root, "fuzz_MarkupTokenizer");
    markupSeeds(markup);
    TargetOutput shapes(root, "fuzz_ShapeParser");
    shapeSeeds(shapes);
    TargetOutput bitmaps(root, "fuzz_BitmapDefinition");
    bitmapDefinitionSeeds(bitmaps);
    TargetOutput synthetic(root, "fuzz_SyntheticMovie");
    syntheticMovieSeeds(synthetic);
    TargetOutput drawing(root, "fuzz_DrawingList");
    drawingListSeeds(drawing);
    TargetOutput input(root, "fuzz_InputEvents");
    inputEventSeeds(input);
    for (TargetOutput* out : {&png, &gif, &jpeg, &interpreter, &loader, &reader, &markup, &shapes, &bitmaps,
                              &synthetic, &drawing, &input}) {
      failed = !out->finish() || failed;
    }
  }
  return failed ? 1 : 0;
}

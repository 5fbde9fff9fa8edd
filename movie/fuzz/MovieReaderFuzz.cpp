// libFuzzer target for the movie reader: tag headers, bit fields and every
// record kind over arbitrary bytes, bounded and unbounded.
//
// The input is the data itself; its first byte also picks the end limit and
// how many bytes the tag-header reads are told are present, so partial
// arrival and limits inside the data are both covered. The sanitizers catch
// any read outside the input; the checks below catch broken contracts.
#include <cstdint>
#include <cstdlib>

#include "movie/format/MovieReader.h"
#include "runtime/memory/Memory.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Reads one record or primitive chosen by selector from the body.
void readOne(MovieReader& r, uint32_t selector) {
  switch (selector % 14) {
    case 0: (void)r.readRect(); break;
    case 1: (void)r.readMatrix(); break;
    case 2: (void)r.readColourTransform(AlphaForm::kWithAlpha); break;
    case 3: (void)r.readColourTransform(AlphaForm::kWithoutAlpha); break;
    case 4: (void)r.readColour(AlphaForm::kWithAlpha); break;
    case 5: (void)r.readStringInPlace(); break;
    case 6: freeMemory(r.readStringCopyChecked()); break;
    case 7: {
      SoundInfo info;
      r.readSoundInfo((selector & 16) ? &info : nullptr);
      require(info.envelopeCount >= 0 && info.envelopeCount <= SoundInfo::kMaxEnvelopePoints);
      break;
    }
    case 8: {
      uint8_t bytes[64];
      const int32_t copied = r.readBytes(bytes, static_cast<int32_t>(selector >> 4) % 65);
      require(copied >= 0 && copied <= 64);
      break;
    }
    case 9: r.clearBits(); [[fallthrough]];
    case 10: {
      const int32_t n = static_cast<int32_t>(selector >> 4) % 34;
      (void)((selector & 8) ? r.readSBits(n) : static_cast<int32_t>(r.readUBits(n)));
      break;
    }
    case 11: r.returnUnusedBytes(); require(r.bitCount() < 8); break;
    case 12: (void)r.readU32(); (void)r.readU16(); break;
    default: (void)r.readU8(); (void)r.readU16Unchecked(); (void)r.readU32Unchecked(); break;
  }
}

// Walks the tags from start, reading a mix of records in every body.
void walkTags(const uint8_t* data, int32_t size, int32_t start, int32_t available, int32_t limit) {
  MovieReader header(data, size, start, 8, limit);
  for (int tags = 0; tags < 4096; ++tags) {
    const int32_t at = header.position();
    const int32_t code = header.readTagHeader(available);
    if (code == MovieReader::kTagIncomplete) {
      require(header.position() == at);
      return;
    }
    if (code < 0) return;
    require(code <= 1023);
    require(header.tagEnd() >= header.position() && header.tagEnd() <= size && header.tagEnd() <= available);
    // Bounded by the tag, as tag handlers read, and unbounded as the
    // interpreter's readers do over whole buffers.
    MovieReader body(data, header.tagEnd(), header.position(), 8, header.tagEnd());
    body.setTagEnd(header.tagEnd());
    MovieReader loose(data, size, header.position(), 8, -1);
    loose.setEndLimit(MovieReader::kUnbounded);
    loose.setTagEnd(header.tagEnd());
    for (int step = 0; step < 64 && body.position() < body.tagEnd(); ++step) {
      const uint32_t selector = data[header.position() + (step % (header.tagEnd() - header.position()))] +
                                static_cast<uint32_t>(step) * 7;
      readOne(body, selector);
      readOne(loose, selector);
    }
    if (!body.hasOverflowed()) require(body.position() <= header.tagEnd() + 4);
    header.setPosition(header.tagEnd());
    if (code == 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t length = static_cast<int32_t>(size);
  const uint8_t mode = data[0];
  const int32_t limit = (mode & 1) ? length / 2 : -1;
  const int32_t available = (mode & 2) ? length - (mode >> 2) % (length + 1) : length + 1000;
  walkTags(data, length, 1, available, limit);
  (void)MovieReader::tagRunLength(data, length, 1, 8);
  // Bit reading straight over the data, past its end.
  MovieReader bits(data, length, 0, 8, limit);
  for (size_t i = 0; i < size && i < 256; ++i) readOne(bits, data[i] * 131u + static_cast<uint32_t>(i));
  return 0;
}

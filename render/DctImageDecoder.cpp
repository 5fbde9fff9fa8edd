// The DCT (JPEG) image decoder: glue around the JPEG library.
//
// The library reports errors by calling error_exit, which must not return.
// It jumps back to the setjmp in begin or decode; no object with a
// destructor is alive between the two, so the jump skips nothing.
#include "render/DctImageDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "render/BitmapRecord.h"
#include "render/ByteSource.h"

namespace {

constexpr int32_t kInputBufferBytes = 512;

// How far decode has come, which decides what a library error undoes.
enum class DecodePhase : uint8_t {
  kHeader,     // no bitmap yet: nothing to undo
  kStarting,   // the bitmap is allocated but no row is written
  kReading,    // the bitmap is locked and rows arrive
  kFinishing,  // every row is written; the library reads what follows the image
};
constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};

struct QuietErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

}  // namespace

struct DctImageDecoder::State {
  jpeg_decompress_struct decompressor;
  QuietErrorManager errors;
  jpeg_source_mgr source;
  ByteSource* input;
  uint8_t buffer[kInputBufferBytes];
  bool created;
  bool headerReady;  // the header of an image has been read and not decoded
  // What a failure in decode must undo.
  BitmapRecord* target;
  uint8_t* rowBuffer;
  DecodePhase phase;
};

namespace {


void errorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<QuietErrorManager*>(info->err);
  longjmp(errors->jump, 1);
}
void outputMessage(j_common_ptr) {}
void emitMessage(j_common_ptr, int) {}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

}  // namespace

// Source callbacks reach the state through client_data.
static boolean fillInputBuffer(j_decompress_ptr info) {
  auto* state = static_cast<DctImageDecoder::State*>(info->client_data);
  int32_t got = 0;
  if (ByteSource* input = state->input; input != nullptr) got = input->read(state->buffer, kInputBufferBytes);
  if (got <= 0) {
    // Out of data: an end-of-image marker lets the library finish cleanly.
    std::memcpy(state->buffer, kEndOfImage, sizeof kEndOfImage);
    got = sizeof kEndOfImage;
  }
  state->source.next_input_byte = state->buffer;
  state->source.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

static void skipInputData(j_decompress_ptr info, long count) {
  auto* state = static_cast<DctImageDecoder::State*>(info->client_data);
  if (count <= 0) return;
  size_t remaining = static_cast<size_t>(count);
  while (remaining > state->source.bytes_in_buffer) {
    remaining -= state->source.bytes_in_buffer;
    fillInputBuffer(info);
  }
  state->source.next_input_byte += remaining;
  state->source.bytes_in_buffer -= remaining;
}

DctImageDecoder::DctImageDecoder() : m_state(static_cast<State*>(allocMemory(sizeof(State)))) {
  if (m_state != nullptr) std::memset(static_cast<void*>(m_state), 0, sizeof(State));
}

DctImageDecoder::~DctImageDecoder() {
  release();
  freeMemory(m_state);
}

void DctImageDecoder::release() {
  if (m_state == nullptr || !m_state->created) return;
  jpeg_destroy_decompress(&m_state->decompressor);
  m_state->created = false;
  m_state->headerReady = false;
}

bool DctImageDecoder::begin(ByteSource* source) {
  if (m_state == nullptr) return false;
  release();
  State* s = m_state;
  s->decompressor.err = jpeg_std_error(&s->errors.base);
  s->errors.base.error_exit = errorExit;
  s->errors.base.output_message = outputMessage;
  s->errors.base.emit_message = emitMessage;
  if (setjmp(s->errors.jump) != 0) {
    release();
    return false;
  }
  jpeg_create_decompress(&s->decompressor);
  s->created = true;
  s->decompressor.client_data = s;
  s->source.init_source = initSource;
  s->source.fill_input_buffer = fillInputBuffer;
  s->source.skip_input_data = skipInputData;
  s->source.resync_to_restart = jpeg_resync_to_restart;
  s->source.term_source = termSource;
  s->decompressor.src = &s->source;
  setSource(source);
  s->headerReady = jpeg_read_header(&s->decompressor, FALSE) == JPEG_HEADER_OK;
  return true;
}

void DctImageDecoder::setSource(ByteSource* source) {
  if (m_state == nullptr) return;
  m_state->input = source;
  m_state->source.next_input_byte = nullptr;
  m_state->source.bytes_in_buffer = 0;
}

bool DctImageDecoder::beginWithTables(ByteSource* tables, ByteSource* image) {
  if (!begin(tables)) return false;
  if (m_state->headerReady) jpeg_abort_decompress(&m_state->decompressor);
  m_state->headerReady = false;
  setSource(image);
  return true;
}

int32_t DctImageDecoder::imageWidth() const {
  return m_state != nullptr && m_state->created ? static_cast<int32_t>(m_state->decompressor.image_width) : 0;
}

int32_t DctImageDecoder::imageHeight() const {
  return m_state != nullptr && m_state->created ? static_cast<int32_t>(m_state->decompressor.image_height) : 0;
}

static void convertScanline(const jpeg_decompress_struct& info, const uint8_t* in, uint8_t* out, int32_t count) {
  int components = info.output_components;
  for (int32_t x = 0; x < count; ++x, in += components) {
    uint32_t r, g, b;
    if (info.out_color_space == JCS_GRAYSCALE) {
      r = g = b = in[0];
    } else if (info.out_color_space == JCS_CMYK) {
      int32_t k = 255 - in[3] / 2;
      auto channel = [k](int32_t c) { return static_cast<uint32_t>(k - c < 0 ? 0 : k - c); };
      r = channel(in[0]);
      g = channel(in[1]);
      b = channel(in[2]);
    } else {
      r = in[0];
      g = in[1];
      b = in[2];
    }
    uint32_t pixel = 0xFF000000u | r << 16 | g << 8 | b;
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

bool DctImageDecoder::decode(BitmapRecord* target) {
  if (m_state == nullptr || !m_state->created) return false;
  State* s = m_state;
  jpeg_decompress_struct* info = &s->decompressor;
  s->target = target;
  s->rowBuffer = nullptr;
  s->phase = DecodePhase::kHeader;
  if (setjmp(s->errors.jump) != 0) {
    // An error before the last row leaves a bitmap with rows never written:
    // it goes, and the decode fails. An error after it concerns only the
    // data behind the image, so the complete image stays and counts.
    const DecodePhase phase = s->phase;
    if (phase == DecodePhase::kReading) s->target->unlock();
    if (phase == DecodePhase::kStarting || phase == DecodePhase::kReading) s->target->release();
    freeMemory(s->rowBuffer);
    s->rowBuffer = nullptr;
    s->phase = DecodePhase::kHeader;
    s->headerReady = false;
    jpeg_abort_decompress(info);
    return phase == DecodePhase::kFinishing;
  }
  if (!s->headerReady) jpeg_read_header(info, TRUE);
  s->headerReady = false;
  // The output size is known before decompression starts, so an image too
  // large for a bitmap fails before the library sets up its buffers.
  jpeg_calc_output_dimensions(info);
  int32_t width = static_cast<int32_t>(info->output_width), height = static_cast<int32_t>(info->output_height);
  if (!target->hasPixels()) {
    if (target->allocate(static_cast<int32_t>(BitmapFormat::kArgb32), width, height, nullptr, RowAlignment::kNatural))
      target->hasAlpha = 0;
  }
  if (!target->hasPixels()) {
    jpeg_abort_decompress(info);
    return false;
  }
  s->phase = DecodePhase::kStarting;
  jpeg_start_decompress(info);
  s->rowBuffer = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(info->output_components) * info->output_width));
  if (s->rowBuffer == nullptr) {
    target->release();
    s->phase = DecodePhase::kHeader;
    jpeg_abort_decompress(info);
    return false;
  }
  target->lock();
  s->phase = DecodePhase::kReading;
  int32_t columns = width < target->width ? width : target->width;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = s->rowBuffer;
    int32_t y = static_cast<int32_t>(info->output_scanline);
    // The source never suspends, so a short read is a failure.
    if (jpeg_read_scanlines(info, &row, 1) != 1) longjmp(s->errors.jump, 1);
    if (y < target->height) convertScanline(*info, s->rowBuffer, target->row(y), columns);
  }
  target->unlock();
  s->phase = DecodePhase::kFinishing;
  freeMemory(s->rowBuffer);
  s->rowBuffer = nullptr;
  jpeg_finish_decompress(info);
  s->phase = DecodePhase::kHeader;
  return true;
}

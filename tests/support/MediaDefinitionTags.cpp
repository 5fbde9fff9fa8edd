// Small sound and video definition tags shared by tests.
#include "tests/support/MediaDefinitionTags.h"

namespace {

// Appends minimal sound and video definition tags to a movie, assembling each body in its own
// RecordWriter before handing it to the movie's tag call.
constexpr int32_t kTagDefineSound = 14;
constexpr int32_t kTagDefineVideoStream = 60;

}  // namespace

void addSoundTags(MovieBuilder& movie, std::initializer_list<uint8_t> formats) {
  for (uint8_t format : formats) {
    RecordWriter sound;
    // Formats that share a codec get the same id: 0x2A and 0x2F both give 12.
    sound.u16(static_cast<uint16_t>(10 + (format >> 4)));
    sound.u8(format);
    sound.u32(44100);
    if ((format & 0xF0) == 0x20) sound.u16(576);
    sound.u8(0x5A);
    sound.u8(0x5B);
    movie.tag(kTagDefineSound, sound);
  }
}

void addVideoTag(MovieBuilder& movie) {
  RecordWriter video;
  video.u16(20);
  video.u16(3);
  video.u16(32);
  video.u16(24);
  video.u8(0x02);
  video.u8(4);
  movie.tag(kTagDefineVideoStream, video);
}

// Definition tags whose counts run far past their few bytes.
#include "tests/support/ImpossibleCounts.h"

void addImpossibleCountTags(MovieBuilder& movie) {
  RecordWriter font;
  font.u16(60);
  font.u8(0x8C);
  font.u8(0);
  font.u8(2);
  font.bytes("ab", 2);
  // Claims 65535 glyphs, yet one 32-bit value ends the tag.
  font.u16(0xFFFF);
  font.u32(0xFFFFFFF0u);
  RecordWriter zones;
  zones.u16(60);
  zones.u8(0x40);
  zones.u8(9);
  RecordWriter video;
  video.u16(61);
  video.u16(0xFFFF);
  RecordWriter longName;
  longName.u16(62);
  longName.u8(0);
  longName.u8(0);
  // A name length of 200 with two bytes following.
  longName.u8(200);
  longName.bytes("cd", 2);
  // The zones refer to font 60, so its definition goes in first.
  movie.tag(75, font);
  movie.tag(73, zones);
  movie.tag(60, video);
  movie.tag(48, longName);
}

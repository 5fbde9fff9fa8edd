// DefinitionRecord: one definition of a movie, with the contents of its kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IntRect.h"
#include "render/BitmapRecord.h"
#include "runtime/memory/Memory.h"
#include "sound/SoundSource.h"

class HashTable;
class MovieInstance;

// What a definition is. The values are the movie model's own numbers.
enum class DefinitionKind : uint8_t {
  kShape = 0,
  kBitmap = 1,
  kButton = 2,
  kFont = 3,
  kStaticText = 4,
  kSound = 5,
  kSprite = 6,
  kMorphShape = 7,
  kEditText = 9,
  kVideoStream = 10,
  kRuntimeBitmap = 12,
  kAlias = 96,
  kSpriteCopy = 97,
  kMovieRoot = 98,
};

// Per-kind contents. The original kept these in thirteen 32-bit words; here
// each kind has its own typed record, so pointers keep their full width.
struct ShapeContents {
  uint8_t flags = 0;  //!< tag 83's flags byte, else 0
};

struct MorphShapeContents {
  IntRect endBounds;
  IntRect endEdgeBounds;
  uint8_t flags = 0;  //!< tag 84's flags byte, else 0
};

struct ButtonContents {
  const uint8_t* soundRecord = nullptr;            //!< body of tag 17 after the id
  const uint8_t* colourTransformRecord = nullptr;  //!< body of tag 23 after the id
  uint8_t flags = 0;                               //!< tag 34's flags byte, else 0
};

struct FontContents {
  const uint8_t* fontInfo = nullptr;  //!< body of tag 13 or 62 after the id
  int32_t headerLength = 0;           //!< tags 48, 75: bytes from the name length to the offset table
  const uint8_t* fontData = nullptr;  //!< tag 10: the offset table; 48, 75: the flags byte
  IntRect* glyphBounds = nullptr;     //!< glyphCount rectangles, owned, or null
  HashTable* kerning = nullptr;       //!< code1 << 16 | code2 to a signed adjustment, owned, or null
  HashTable* alignmentZones = nullptr;  //!< glyph code to an owned FontAlignmentZone, or null
  uint8_t zoneHint = 0;               //!< 2 bits
  int16_t fontInfoTagCode = 0;
  uint16_t glyphCount = 0;
  uint8_t styleFlags = 0;
  uint8_t languageCode = 0;
};

// One glyph's alignment zones (tag 73).
struct FontAlignmentZone : EngineObject {
  uint8_t zoneCount = 0;
  uint32_t zones[2] = {};  //!< the first two zone values; further zones are not kept
  uint8_t mask = 0;
};

struct TextContents {
  const uint8_t* renderSettings = nullptr;  //!< body of tag 74 after the id, or null
};

struct SpriteContents {
  int32_t frameCount = 0;
  int32_t tagDataLength = 0;  //!< bytes of the sprite's own tags
};

struct VideoStreamContents {
  const uint8_t** frameData = nullptr;  //!< frameCount entries, owned array, zeroed
  int32_t* frameLength = nullptr;       //!< frameCount entries, owned array, zeroed
  uint16_t frameCount = 0;
  int16_t lastDecodedFrame = -1;
  uint8_t codec = 0;
  uint8_t flags = 0;
};

// 64-bit words of the block the kinds' contents share: the largest kind's.
inline constexpr size_t kDefinitionContentWords =
    ((sizeof(FontContents) > sizeof(BitmapRecord) ? sizeof(FontContents) : sizeof(BitmapRecord)) + 7) / 8;
static_assert(sizeof(MorphShapeContents) <= kDefinitionContentWords * 8);
static_assert(sizeof(ButtonContents) <= kDefinitionContentWords * 8);
static_assert(sizeof(SoundSource) <= kDefinitionContentWords * 8);
static_assert(sizeof(VideoStreamContents) <= kDefinitionContentWords * 8);

// One definition of a movie. Created by DefinitionTable::create in the
// table's record store and owned by the table.
//
// A record holds the contents of its own kind only: the kinds share one
// block at the front, which keeps a record of any kind within 160 bytes
// rather than the sum of every kind's contents. The block starts zeroed,
// and setKind starts the contents of the new kind with their initial
// values. Code reads the member of `kind` only; a handler that names an
// existing definition checks its kind first, since the member of another
// kind overlays the record's own contents.
struct DefinitionRecord : EngineObject {
  // Bits of `flags`.
  static constexpr uint32_t kMadeAtRunTime = 0x1;
  // The sprite's init actions were queued; a movie runs them once, so a
  // later block for the same id is not queued again. A flag rather than a
  // part of the sprite's contents, since the tag may name an id of any kind.
  static constexpr uint32_t kInitActionsQueued = 0x2;

  DefinitionRecord() : contentWords{} {}

  // Sets the kind and gives the record that kind's initial contents, for a
  // record whose contents own nothing yet; a record that keeps its kind
  // keeps its contents.
  void setKind(DefinitionKind newKind) {
    if (newKind != kind) startContentsOf(newKind);
  }

  void startContentsOf(DefinitionKind newKind);

  // The contents of the record's kind; only the member of `kind` is used.
  union {
    uint64_t contentWords[kDefinitionContentWords];  //!< all of them, zero at creation
    ShapeContents shape;
    MorphShapeContents morph;
    ButtonContents button;
    FontContents font;
    TextContents text;
    SoundSource sound;
    SpriteContents sprite;
    VideoStreamContents video;
    BitmapRecord bitmap;  //!< kind kBitmap: empty until the pixels are first needed
  };

  IntRect edgeBounds;  //!< twips; hit tests and strokes
  IntRect bounds;      //!< twips
  const uint8_t* scalingGrid = nullptr;  //!< tag 78's rectangle record in the movie data, or null
  DefinitionRecord* next = nullptr;      //!< bucket chain
  MovieInstance* owner = nullptr;        //!< the movie that defined it
  char* exportName = nullptr;            //!< owned, or null
  const uint8_t* data = nullptr;         //!< where the rest of its tag starts in the movie data
  DefinitionRecord* aliasTarget = nullptr;  //!< kind kAlias: the definition it stands for
  int32_t dataLength = 0;                //!< bytes from `data` to its tag's end
  uint32_t flags = 0;
  uint16_t id = 0;
  DefinitionKind kind = DefinitionKind::kShape;
  uint8_t tagCode = 0;  //!< low 8 bits of the code of the tag that made it
};

static_assert(sizeof(DefinitionRecord) <= 160);

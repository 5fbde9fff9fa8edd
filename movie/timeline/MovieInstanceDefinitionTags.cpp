// MovieInstance: the definition tags: each reads the fixed head of its tag
// into a DefinitionRecord and keeps a pointer to the rest of the tag.
#include "movie/timeline/MovieInstance.h"

#include "movie/display/StageView.h"
#include "runtime/memory/Revision.h"

namespace {

// ORDER: definition tag codes
enum : int32_t {
  kTagEnd = 0,
  kTagShape = 2,
  kTagFreeDefinition = 3,
  kTagButton = 7,
  kTagFont = 10,
  kTagText = 11,
  kTagFontInfo = 13,
  kTagSound = 14,
  kTagButtonSounds = 17,
  kTagShape2 = 22,
  kTagButtonColour = 23,
  kTagShape3 = 32,
  kTagText2 = 33,
  kTagButton2 = 34,
  kTagEditText = 37,
  kTagSprite = 39,
  kTagMorphShape = 46,
  kTagFont2 = 48,
  kTagVideoStream = 60,
  kTagFontInfo2 = 62,
  kTagScriptLimits = 65,
  kTagShape4a = 67,
  kTagMorphShape2a = 68,
  kTagFileAttributes = 69,
  kTagFontZones = 73,
  kTagTextSettings = 74,
  kTagFont3 = 75,
  kTagScalingGrid = 78,
  kTagShape4b = 80,
  kTagMorphShape2b = 81,
  kTagShape4 = 83,
  kTagMorphShape2 = 84,
  kTagBitmapJpeg = 6,
  kTagJpegTables = 8,
  kTagBitmapLossless = 20,
  kTagBitmapImage = 21,
  kTagBitmapAlpha = 35,
  kTagBitmapLossless2 = 36,
  kTagExports = 56,
  kTagImport = 57,
  kTagImport2 = 71,
};

// The last movie version whose import tag is the first form.
constexpr int32_t kLastImportVersion = 7;
// Codecs above this are not sounds the mixer can play.
constexpr uint8_t kHighestCodec = 0x60;
// Sounds of this codec carry one more 16-bit field in the fixed head, which defineSound reads
// before it keeps the rest.
constexpr uint8_t kCompressedAudioCodec = 0x20;
// Record bounds are in twips, while a video stream tag gives its size in whole pixels.
constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kSecondsToMs = 1000;

// The tags the later revision ignores like the file attributes.
bool ignoredByLaterRevision(int32_t code) {
  return code == kTagShape4a || code == kTagMorphShape2a || code == kTagShape4b || code == kTagMorphShape2b;
}

}  // namespace

// -1 when the code is not a definition tag.
int32_t MovieInstance::dispatchDefinitionTag(int32_t code, MovieReader& body) {
  // This test has to come before the switch, which would otherwise file records for these four
  // codes. They return 0 rather than -1, so the caller sees them as handled although nothing is
  // defined.
  if (isLaterRevision() && ignoredByLaterRevision(code)) return 0;
  // The handlers return nothing, so 0 means only that the code is known: a tag dropped for a taken
  // id or a short body gives 0 as well.
  switch (code) {
    case kTagEnd: setFlags(TimelineFlag::kEnded); return 0;
    case kTagShape: case kTagShape2: case kTagShape3: case kTagShape4a: case kTagShape4b: case kTagShape4:
      defineShape(body); return 0;
    case kTagFreeDefinition: {
      const uint16_t id = body.readU16Unchecked();
      // A definition that a node still shows (a sprite may free its own)
      // stays until the movie's definitions go, as the node reads it until
      // it is removed.
      if (!body.hasError() && !isDefinitionShown(id)) removeDefinition(id);
      return 0;
    }
    case kTagButton: case kTagButton2: defineButton(body); return 0;
    case kTagFont: defineFont(body); return 0;
    case kTagFont2: case kTagFont3: defineFontWithLayout(body); return 0;
    case kTagText: case kTagText2: defineStaticText(body); return 0;
    case kTagFontInfo: case kTagFontInfo2: setFontInfo(body); return 0;
    case kTagSound: defineSound(body); return 0;
    case kTagButtonSounds: case kTagButtonColour: setButtonExtra(body); return 0;
    case kTagEditText: defineEditText(body); return 0;
    case kTagSprite: defineSprite(body); return 0;
    case kTagMorphShape: case kTagMorphShape2a: case kTagMorphShape2b: case kTagMorphShape2:
      defineMorphShape(body); return 0;
    case kTagVideoStream: defineVideoStream(body); return 0;
    case kTagScriptLimits: setScriptLimits(body); return 0;
    case kTagFontZones: setFontAlignmentZones(body); return 0;
    case kTagTextSettings: setTextRenderSettings(body); return 0;
    case kTagScalingGrid: setScalingGrid(body); return 0;
    // The first import form belongs to movies of version 7 and earlier; in
    // later ones it is not a definition tag and is passed over by its length.
    case kTagImport:
      if (m_definingMovie->version() > kLastImportVersion) return -1;
      importTag(body, ImportForm::kFirst);
      return 0;
    case kTagImport2: importTag(body, ImportForm::kSecond); return 0;
    case kTagExports: readExports(body); return 0;
    case kTagBitmapJpeg: case kTagBitmapLossless: case kTagBitmapImage: case kTagBitmapAlpha:
    case kTagBitmapLossless2:
      defineBitmap(body); return 0;
    case kTagJpegTables: loadJpegTables(body); return 0;
    // Counted as a definition tag, so the result is not -1, but none of its body is read here.
    case kTagFileAttributes: return 0;
    default:
      return -1;
  }
}

// Reads the id and files a new record of the kind in the defining movie;
// null when the id is taken, memory is exhausted or the tag is too short.
DefinitionRecord* MovieInstance::newDefinition(MovieReader& body, DefinitionKind kind) {
  // Taking the id here leaves body at the first field after it, which is where each define method
  // goes on reading.
  const uint16_t id = body.readU16Unchecked();
  if (body.hasError()) return nullptr;
  DefinitionRecord* record = createDefinition(id);
  if (record == nullptr) return nullptr;
  // The kind is set before the caller fills in any contents, because records of different kinds
  // keep different contents in the same place.
  record->setKind(kind);
  // The code comes from m_reader, which stands on the current tag; body only covers its contents.
  // The highest code that defines a record here is 84, so one byte holds it.
  record->tagCode = static_cast<uint8_t>(m_reader.tagCode() & 0xFF);
  return record;
}

// Points the record at what is left of the tag after the fields already read, so it must be called
// once the whole fixed head has been consumed. The bytes are borrowed from the movie data, not
// copied, and must outlive the record.
void MovieInstance::keepData(DefinitionRecord& record, const MovieReader& body) {
  // Reads that ran past the tag are held to its end, so the length is never negative. With a tag
  // end of 100, position 90 keeps 10 bytes, while position 104 keeps an empty run at 100.
  const int32_t position = body.position() < body.tagEnd() ? body.position() : body.tagEnd();
  record.data = body.data() + position;
  record.dataLength = body.tagEnd() - position;
}

void MovieInstance::defineShape(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kShape);
  if (record == nullptr) return;
  record->bounds = body.readRect();
  // Only one of the shape forms brings edge bounds of its own; for the others the plain bounds
  // stand in.
  record->edgeBounds = record->bounds;
  const int32_t code = m_reader.tagCode();
  // These two forms hold a second rectangle that is read only to step over it, so that keepData
  // starts at the field behind it.
  if (code == kTagShape4a || code == kTagShape4b) {
    (void)body.readRect();
  } else if (code == kTagShape4) {
    record->edgeBounds = body.readRect();
    record->shape.flags = body.readU8();
  }
  keepData(*record, body);
}

// The head gives start bounds and then end bounds, and the forms with more rectangles repeat that
// order for the second pair. The reads must keep this order, as each one moves body on to the next
// field.
void MovieInstance::defineMorphShape(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kMorphShape);
  if (record == nullptr) return;
  record->bounds = body.readRect();
  record->morph.endBounds = body.readRect();
  record->edgeBounds = record->bounds;
  record->morph.endEdgeBounds = record->morph.endBounds;
  const int32_t code = m_reader.tagCode();
  if (code == kTagMorphShape2a || code == kTagMorphShape2b) {
    (void)body.readRect();
    (void)body.readRect();
  } else if (code == kTagMorphShape2) {
    record->edgeBounds = body.readRect();
    record->morph.endEdgeBounds = body.readRect();
    record->morph.flags = body.readU8();
  }
  keepData(*record, body);
}

void MovieInstance::defineButton(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kButton);
  if (record == nullptr) return;
  // Only the second button form has a flags byte; reading one for the first form would take a byte
  // of the data that keepData should keep.
  if (m_reader.tagCode() == kTagButton2) record->button.flags = body.readU8();
  keepData(*record, body);
}

// Attaches sounds or a colour transform to a button that is already defined; a tag that comes
// before its button, or names a record of another kind, is dropped.
void MovieInstance::setButtonExtra(MovieReader& body) {
  const uint16_t id = body.readU16Unchecked();
  DefinitionRecord* button = findDefinition(id);
  if (body.hasError() || button == nullptr || button->kind != DefinitionKind::kButton) return;
  // Choosing the field by address lets one test below serve both tags.
  const uint8_t** slot = m_reader.tagCode() == kTagButtonSounds ? &button->button.soundRecord
                                                                 : &button->button.colourTransformRecord;
  // The first tag of each sort wins, and later ones for the same button change nothing.
  if (*slot == nullptr) *slot = body.data() + body.position();
}

void MovieInstance::defineSprite(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kSprite);
  if (record == nullptr) return;
  record->sprite.frameCount = body.readU16Unchecked();
  keepData(*record, body);
  // Taken from dataLength, so it has to follow keepData.
  record->sprite.tagDataLength = record->dataLength;
}

void MovieInstance::defineStaticText(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kStaticText);
  if (record == nullptr) return;
  record->bounds = body.readRect();
  record->edgeBounds = record->bounds;
  keepData(*record, body);
}

void MovieInstance::defineEditText(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kEditText);
  if (record == nullptr) return;
  record->bounds = body.readRect();
  record->edgeBounds = record->bounds;
  // The kept data begins at the flag word, which is why the test below looks at data[1]. A second
  // byte of 0x00 reports device text to the stage, 0x01 does not.
  keepData(*record, body);
  // Bit 0 of the flag word's second byte: the field uses its embedded font.
  if (record->dataLength >= 2 && (record->data[1] & 0x01) == 0 && m_stage != nullptr) m_stage->noteDeviceText();
}

void MovieInstance::setTextRenderSettings(MovieReader& body) {
  const uint16_t id = body.readU16Unchecked();
  DefinitionRecord* text = findDefinition(id);
  // Only texts keep the settings: in a record of another kind the pointer
  // would land on that kind's own contents.
  if (body.hasError() || text == nullptr ||
      (text->kind != DefinitionKind::kStaticText && text->kind != DefinitionKind::kEditText)) {
    return;
  }
  // A later tag for the same text replaces the pointer, unlike the button extras, where the first
  // is kept.
  text->text.renderSettings = body.data() + body.position();
}

void MovieInstance::defineSound(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kSound);
  if (record == nullptr) return;
  SoundSource& sound = record->sound;
  sound.format = body.readU8();
  sound.sampleCount = body.readU32Unchecked();
  // newDefinition has already filed the record, so refusing the codec means taking it out again;
  // otherwise findDefinition would still hand it to startEventSound. The record must not be
  // touched after the removal.
  if (sound.codec() > kHighestCodec) {
    removeDefinition(record->id);
    return;
  }
  // Read before keepData, so that the kept data starts at the sound itself.
  if (sound.codec() == kCompressedAudioCodec) sound.seekSamples = body.readU16Unchecked();
  keepData(*record, body);
  // The sound keeps its own pointer and length because startEventSound hands the channel only this
  // part of the record.
  sound.data = record->data;
  sound.dataLength = record->dataLength;
}

void MovieInstance::defineVideoStream(MovieReader& body) {
  DefinitionRecord* record = newDefinition(body, DefinitionKind::kVideoStream);
  if (record == nullptr) return;
  VideoStreamContents& video = record->video;
  video.frameCount = body.readU16Unchecked();
  const int32_t width = body.readU16Unchecked();
  const int32_t height = body.readU16Unchecked();
  video.flags = body.readU8();
  video.codec = body.readU8();
  // Order is left, right, top, bottom. A 320 by 240 stream gives {0, 6400, 0, 4800}, and the
  // largest 16-bit size, 65535, gives 1310700, well within range.
  record->bounds = {0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel};
  record->edgeBounds = record->bounds;
  keepData(*record, body);
  // A stream without frames stays defined but has no slot arrays; storeVideoFrame checks for this
  // before it divides by the count.
  if (video.frameCount == 0) return;
  const size_t count = video.frameCount;
  video.frameData = static_cast<const uint8_t**>(allocMemory(count * sizeof(const uint8_t*)));
  video.frameLength = static_cast<int32_t*>(allocMemory(count * sizeof(int32_t)));
  // The two arrays are used as a pair, so a stream that lacks either one is withdrawn altogether.
  if (video.frameData == nullptr || video.frameLength == nullptr) {
    removeDefinition(record->id);
    return;
  }
  // The allocator does not clear its blocks, so each slot is emptied by hand. storeVideoFrame
  // fills them later by frame number modulo the count: with 4 slots, frame 6 goes to slot 2.
  for (size_t i = 0; i < count; ++i) {
    video.frameData[i] = nullptr;
    video.frameLength[i] = 0;
  }
}

// Both values are read before the error test, so a short tag changes neither limit.
void MovieInstance::setScriptLimits(MovieReader& body) {
  const int32_t recursion = body.readU16Unchecked();
  const int32_t seconds = body.readU16Unchecked();
  if (body.hasError() || m_stage == nullptr) return;
  // At most 65535 seconds, or 65535000 ms, so the product fits; the cap is applied below when the
  // limit is set.
  const int32_t milliseconds = seconds * kSecondsToMs;
  PlayerRunState& state = m_stage->runState();
  state.setRecursionLimit(recursion);
  state.setTimeLimit(milliseconds < PlayerRunState::kMaxTimeLimitMs ? milliseconds : PlayerRunState::kMaxTimeLimitMs);
}

// Any kind of definition is accepted, as the pointer belongs to the record itself and not to the
// contents of one kind. A later tag for the same id replaces it.
void MovieInstance::setScalingGrid(MovieReader& body) {
  const uint16_t id = body.readU16();
  DefinitionRecord* record = findDefinition(id);
  if (body.hasError() || record == nullptr) return;
  record->scalingGrid = body.data() + body.position();
}

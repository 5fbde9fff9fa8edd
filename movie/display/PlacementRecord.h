// PlacementRecord: what a place tag or a script asks the display list to place.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "runtime/values/ScriptValue.h"

struct DefinitionRecord;
class FilterList;
class MovieInstance;
class ScriptObject;

// Bits of PlacementRecord::flags: the place tag's two flag bytes, then the
// script's own.
namespace PlacementFlag {
inline constexpr uint32_t kMove = 0x01;
inline constexpr uint32_t kHasDefinition = 0x02;
inline constexpr uint32_t kHasMatrix = 0x04;
inline constexpr uint32_t kHasColourTransform = 0x08;
inline constexpr uint32_t kHasRatio = 0x10;
inline constexpr uint32_t kHasName = 0x20;
inline constexpr uint32_t kHasClipDepth = 0x40;
inline constexpr uint32_t kHasClipActions = 0x80;
inline constexpr uint32_t kHasFilters = 0x100;
inline constexpr uint32_t kHasBlendMode = 0x200;
inline constexpr uint32_t kHasCacheFlag = 0x400;
inline constexpr uint32_t kShareLoadedMovie = 0x10000;  //!< kind 97 duplicates share a loaded movie's data
inline constexpr uint32_t kPlacedByScript = 0x20000;
}  // namespace PlacementFlag

// Built on the stack by its producers. The name is a plain word: the record
// never outlives the call that fills it, and the atom it names is held by
// the atom table meanwhile.
struct PlacementRecord {
  PlacementRecord() {
    matrix.setIdentity(MatrixForm::kFixed);
    colourTransform.setIdentity();
  }

  Matrix2D matrix;
  ColourTransform colourTransform;
  uint32_t flags = 0;
  DefinitionRecord* definition = nullptr;
  MovieInstance* sourceMovie = nullptr;  //!< the placing timeline; not read by the placement
  int32_t depth = 0;
  uint16_t ratio = 0;
  uint16_t clipDepth = 0;                //!< used with kHasClipDepth
  uint8_t scriptTransform = 0;           //!< gives the node ScriptTransform
  ScriptValue name = ScriptValue::undefined();
  const uint8_t* clipActions = nullptr;  //!< into the movie data
  int32_t clipActionsLength = 0;
  ScriptObject* initObject = nullptr;
  int32_t version = 0;                   //!< the placing movie's version (0 below 6)
  int32_t clipActionsPosition = 0;       //!< offset of the clip actions in the movie data
  uint8_t scriptOption = 0;              //!< gives the node ScriptOption
  uint8_t blendMode = 1;
  FilterList* filters = nullptr;         //!< used with kHasFilters
  uint8_t cacheFlag = 0;                 //!< used with kHasCacheFlag
  int32_t clipEventWord = 0;
};

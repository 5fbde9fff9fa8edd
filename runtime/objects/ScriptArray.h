// Script arrays: ScriptObjects of kind 7 whose elements are index-named properties.
#pragma once

#include <cstdint>

// Arrays have no store of their own: elements are properties named by the
// decimal text of their index, and the length is a property (not
// enumerated, not deletable) that puts keep up to date. The operations
// are ScriptObject members (setLength, pushElement, popElement,
// shiftElements) and the script context's factories (newArray, newValueArray).
//
// Lengths come from scripts, so a range of elements is never walked index
// by index when it is wider than the object's slots: the elements that
// exist are collected from the slots instead, which gives the same result
// without a loop of up to 2^31 steps.

// The most positions a positive shift may fill with undefined. Each filled
// position is a real property (two words and an atom), so this bound keeps
// a shift count taken from a script from exhausting memory; it matches the
// largest integer whose name the atom table caches.
inline constexpr int32_t kMaxShiftFill = 1000000;

// The most slots a new array reserves up front, whatever size it was asked
// for: 64K slots (1 MB) covers any literal a movie holds.
inline constexpr uint32_t kMaxInitialArrayCapacity = 65536;

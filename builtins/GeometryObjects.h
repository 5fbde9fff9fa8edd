// GeometryObjects: how natives hand rectangles and points to script, as
// instances of the script-defined rectangle and point classes.
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

// A new rectangle object (x, y, width, height in pixels) into the call's
// result; the result stays as it was when the class is missing.
void makeRectangleObject(NativeCall& call, int32_t x, int32_t y, int32_t width, int32_t height);
// A new point object into the call's result.
void makePointObject(NativeCall& call, double x, double y);

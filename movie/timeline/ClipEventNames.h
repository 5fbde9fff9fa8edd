// Clip-event names: the reserved handler-method names of clips, by handler index.
#pragma once

#include <cstdint>

// ORDER: clip-event index. A clip's script object that holds a method of
// one of these names handles the event of that index. Every name starts
// with "on", which is how a put recognises a candidate cheaply. Indexes 19
// and 20 are the events whose handler receives the clip as its argument;
// 21 to 25 are reserved.
inline constexpr const char* kClipEventNameTexts[] = {
    "onClipLoaded",          // 0  loading finished
    "onClipFrame",           // 1  every frame
    "onClipRemoved",         // 2  removal
    "onClipPointerMove",     // 3
    "onClipPointerDown",     // 4
    "onClipPointerUp",       // 5
    "onClipKeyDown",         // 6
    "onClipKeyUp",           // 7
    "onClipDataLoaded",      // 8  loaded data arrived
    "onClipInitialise",      // 9  a placed clip is initialised
    "onClipPress",           // 10 the seven button-like mouse events
    "onClipRelease",         // 11
    "onClipReleaseOutside",  // 12
    "onClipPointerOver",     // 13
    "onClipPointerOut",      // 14
    "onClipDragOver",        // 15
    "onClipDragOut",         // 16
    "onClipKeyPress",        // 17 key press with a key code (no handler method)
    "onClipConstruct",       // 18 construction
    "onClipArgumentEvent19", // 19
    "onClipArgumentEvent20", // 20
    "onClipReserved21",
    "onClipReserved22",
    "onClipReserved23",
    "onClipReserved24",
    "onClipReserved25",
};
inline constexpr int32_t kClipEventNameTextCount =
    static_cast<int32_t>(sizeof kClipEventNameTexts / sizeof kClipEventNameTexts[0]);

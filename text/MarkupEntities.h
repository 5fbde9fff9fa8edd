// MarkupEntities: character references of markup text and white-space
// condensing, both done in place.
#pragma once

#include <cstdint>

#include "runtime/text/TextEncoding.h"

// An entity table is a run of entries, each one character byte followed by
// the entity's name and a zero byte; an entry whose first byte is 0 ends it.
// The table of the five markup entities (lt, gt, amp, quot, apos).
extern const char kMarkupEntities[];

// Replaces, in place, each reference "&name;" by its character: a name of
// the table (without regard to case) by its byte; "#digits" and "#xhex" by
// the code as one byte, or two bytes high then low from 256, below movie
// version 6; from version 6 by those bytes taken in the system code page
// (with the switch on) or by the code's UTF-8 form. A reference that is not
// one of these, or has no ';' after it, stays as written. So does a code of
// 0 or one that needs more bytes than the reference had: the text never
// grows and never gains a zero byte.
void decodeEntities(char* text, const char* entities, int movieVersion, SystemCodePageSwitch codePage);

// Replaces, in place, every run of tab, LF, CR and blank by one blank.
void condenseWhitespace(char* text);

// MarkupTextEscape: markup entity escaping of script strings.
#pragma once

#include "runtime/text/ScriptStringRef.h"

class AtomTable;

// The string with &, <, >, " and ' replaced by their five entity
// references; the string itself when it holds none of them.
ScriptStringRef escapeMarkupText(AtomTable& atoms, ScriptStringRef text, int movieVersion);

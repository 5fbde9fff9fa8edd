// FilterListBytes: passing over a place tag's or button record's filter list.
#pragma once

class MovieReader;

// Reads past a filter list, effect by effect, so that the fields behind it
// are read from their place; the reader's error is set when the list runs
// past its tag. The effects themselves belong to the surface cache, which
// builds them from the same bytes when a node caches.
void skipFilterList(MovieReader& body);

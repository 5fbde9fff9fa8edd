// DeskPlayerApp: the player's input-method operations, on the view window.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "winplatform/host/InputMethodSupport.h"

// Passes each input-method request straight on to the platform's function for the view window and
// keeps no state of its own; imeConvert needs the leading :: because the plain name would find the
// method itself.
bool DeskPlayerApp::imeEnabled() { return imeIsOpen(m_viewWindow); }

void DeskPlayerApp::setImeEnabled(bool enabled) { imeSetOpen(m_viewWindow, enabled); }

const char* DeskPlayerApp::imeConversionMode() { return imeConversionModeName(m_viewWindow); }

void DeskPlayerApp::setImeConversionMode(const char* mode) { imeSetConversionMode(m_viewWindow, mode); }

void DeskPlayerApp::setImeComposition(const char* text) { imeSetCompositionString(m_viewWindow, text); }

void DeskPlayerApp::imeConvert() { ::imeConvert(m_viewWindow); }

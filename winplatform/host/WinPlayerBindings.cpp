// WinPlayer: the functions a desktop host binds by name where only some
// systems have them. Here the window system is the player's own and has
// every one of them, so each binding is made once and always succeeds.
#include "winplatform/host/WinPlayer.h"

bool WinPlayer::bindDialogFunctions() {
  if (m_dialogFunctionsBound == 0) {
    m_dialogFunctionsBound = 1;
    // The wide file dialogs and the folder chooser are the window system's
    // own choosers, which take and give UTF-8.
    m_dialogFunctionsOk = 1;
  }
  return m_dialogFunctionsOk != 0;
}

bool WinPlayer::bindWideTextSetter() {
  // The window system's text setter takes UTF-8, the wide form of its text.
  m_wideTextSetterBound = 1;
  return true;
}

// KoreanComposition: what the player window's handler does with an
// input-method composition message: on a Korean layout the character being
// composed is shown in the focused text field as it grows, and a finished
// result is typed into the player as code-page characters.
#pragma once

#include <cstdint>

class Player;
struct Window;

enum class CompositionMessageResult : uint8_t {
  kHandled,  //!< the handler answers 0
  kPassOn,   //!< the message goes on to the previous procedure
};

// Handles kMsgImeComposition for the window. composing is the host's flag
// that a composition character is shown in the focused field; flags is the
// message's `second`.
CompositionMessageResult handleImeComposition(Player& player, Window* window, uint8_t& composing, intptr_t flags);

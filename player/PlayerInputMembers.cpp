// The members of clips' script objects that input reads.
#include "player/Player.h"

// Placeholders until buttons land.
ScriptValue Player::inputMemberName(InputMember) { return ScriptValue::undefined(); }
bool Player::readNodeMember(DisplayNode&, ScriptValue, ScriptValue*) { return false; }
bool Player::valueIsTrue(ScriptValue) { return false; }
DisplayNode* Player::nodeOfClipValue(ScriptValue) { return nullptr; }

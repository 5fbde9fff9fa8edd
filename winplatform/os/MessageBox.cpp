// Message boxes: a dialog made from the text, the caption and the button
// style, answered by the automation hook when one is installed.
#include <algorithm>
#include <cstdio>
#include <string>

#include "winplatform/os/Dialog.h"
#include "winplatform/os/DialogRun.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/WindowMessages.h"

namespace {

// The low four bits of a style pick the button set and the next four the icon, so each part is
// masked out before it is compared and one style can carry both.
constexpr uint32_t kButtonStyleMask = 0xF;
constexpr uint32_t kIconStyleMask = 0xF0;
constexpr int32_t kMargin = 12;
constexpr int32_t kButtonWidth = 72;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kMarkerWidth = 4 * kUiCellWidth;
// Text wider than this wraps.
constexpr int32_t kMaximumTextWidth = 420;

// Gives null when the icon bits match none of the four cases; messageBoxTemplate then leaves out
// both the marker control and the column reserved for it.
const char* iconMarker(uint32_t style) {
  switch (style & kIconStyleMask) {
    case kMessageBoxIconError: return kMessageBoxErrorMarker;
    case kMessageBoxIconQuestion: return kMessageBoxQuestionMarker;
    case kMessageBoxIconWarning: return kMessageBoxWarningMarker;
    case kMessageBoxIconInformation: return kMessageBoxInformationMarker;
    default: return nullptr;
  }
}

bool isYesNo(uint32_t style) { return (style & kButtonStyleMask) == kMessageBoxYesNo; }

// The lines and width the text takes: its longest line, at most the wrap
// width, with a rough count of the extra lines wrapping makes.
void measureText(const char* text, int32_t* width, int32_t* lines) {
  *width = 0;
  *lines = 0;
  // Null text is measured as an empty string. The loop below still runs once for it, so the line
  // count never comes out as 0.
  std::string all = text != nullptr ? text : "";
  size_t start = 0;
  while (true) {
    size_t end = all.find('\n', start);
    std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int32_t lineWidth = uiTextWidth(line.c_str());
    *width = std::max(*width, std::min(lineWidth, kMaximumTextWidth));
    *lines += 1 + lineWidth / (kMaximumTextWidth + 1) + (lineWidth > kMaximumTextWidth ? 1 : 0);
    if (end == std::string::npos) break;
    // After a trailing newline, start equals the length of the text; substr accepts that and gives
    // an empty last line, which is counted too.
    start = end + 1;
  }
}

// Lays the box out from the top down: marker and text side by side, then one centred row of
// buttons. Sizes come from measureText, so the box grows with its text.
DialogTemplate messageBoxTemplate(const char* text, const char* caption, uint32_t style) {
  DialogTemplate box;
  box.title = caption != nullptr ? caption : "";
  int32_t textWidth = 0;
  int32_t lines = 0;
  measureText(text, &textWidth, &lines);
  const char* marker = iconMarker(style);
  int32_t textLeft = kMargin + (marker != nullptr ? kMarkerWidth : 0);
  int32_t textHeight = lines * kUiLineHeight;

  std::vector<std::pair<int32_t, const char*>> buttons;
  switch (style & kButtonStyleMask) {
    case kMessageBoxOkCancel: buttons = {{kIdOk, kOkButtonCaption}, {kIdCancel, kCancelButtonCaption}}; break;
    case kMessageBoxYesNo: buttons = {{kIdYes, kYesButtonCaption}, {kIdNo, kNoButtonCaption}}; break;
    default: buttons = {{kIdOk, kOkButtonCaption}}; break;
  }
  // The last button has no gap after it: two buttons take 2 * 80 - 8 = 152, one takes 72.
  int32_t buttonsWidth = static_cast<int32_t>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  // A short text must not squeeze the button row, so the wider of the two decides. With two
  // buttons the box is at least 152 + 24 = 176 wide.
  box.width = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
  int32_t buttonTop = kMargin + std::max(textHeight, kUiLineHeight) + kMargin;
  box.height = buttonTop + kButtonHeight + kMargin;

  if (marker != nullptr) {
    box.controls.push_back({DialogControlKind::kStaticText, -1, marker, {kMargin, kMargin, kMargin + kMarkerWidth, kMargin + kUiLineHeight}});
  }
  box.controls.push_back({DialogControlKind::kStaticText, -1, text != nullptr ? text : "",
                          {textLeft, kMargin, textLeft + textWidth + kUiCellWidth, kMargin + textHeight}});
  int32_t x = (box.width - buttonsWidth) / 2;
  bool first = true;
  for (const auto& [id, label] : buttons) {
    // The first button listed becomes the default one, so the order in the switch above matters:
    // OK or Yes, never Cancel or No.
    box.controls.push_back({first ? DialogControlKind::kDefaultButton : DialogControlKind::kPushButton, id, label,
                            {x, buttonTop, x + kButtonWidth, buttonTop + kButtonHeight}});
    first = false;
    x += kButtonWidth + kButtonGap;
  }
  return box;
}

// Every button ends the box with its own id; a yes/no box has no cancel, so
// Escape and closing it answer no.
intptr_t messageBoxProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  if (message == kMsgInitDialog) {
    // The user data holds the style itself, cast to pointer size, not an address. It must not be
    // dereferenced or freed, and it has to be stored before the first command arrives, since the
    // mapping below reads it.
    setWindowUserData(dialog, reinterpret_cast<void*>(static_cast<uintptr_t>(second)));
    return 1;
  }
  if (message != kMsgCommand) return 0;
  int32_t id = static_cast<int32_t>(lowWord(first));
  uint32_t style = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(windowUserData(dialog)));
  if (id == kIdCancel && isYesNo(style)) id = kIdNo;
  // A box with only OK has nothing to cancel, so cancelling counts as OK. An OK/Cancel box passes
  // kIdCancel through unchanged.
  if (id == kIdCancel && (style & kButtonStyleMask) == kMessageBoxOk) id = kIdOk;
  if (id == kIdOk || id == kIdCancel || id == kIdYes || id == kIdNo) endDialog(dialog, id);
  return 1;
}

}  // namespace

int32_t messageBox(Window* owner, const char* text, const char* caption, uint32_t style) {
  UiAutomation* hook = uiAutomation();
  int32_t result = 0;
  // The hook is asked before any dialog is built, and gets empty strings in place of null. An
  // answer from it is returned as it stands, without a check against the button set.
  if (hook != nullptr && hook->answerMessageBox(owner, text != nullptr ? text : "", caption != nullptr ? caption : "",
                                                style, &result) == AutomationAnswer::kAnswered) {
    return result;
  }
  // The style travels as the init parameter that messageBoxProc stores. kNotOffered is passed
  // because the hook has already been asked about this box above.
  intptr_t chosen = runDialog(messageBoxTemplate(text, caption, style), 0, owner, messageBoxProc,
                              static_cast<intptr_t>(style), DialogAutomation::kNotOffered);
  if (chosen == kIdOk || chosen == kIdCancel || chosen == kIdYes || chosen == kIdNo) return static_cast<int32_t>(chosen);
  // No box could be shown (or the program is quitting): the message still
  // reaches the user, and the answer is the one that changes nothing.
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  if (isYesNo(style)) return kIdNo;
  return (style & kButtonStyleMask) == kMessageBoxOkCancel ? kIdCancel : kIdOk;
}

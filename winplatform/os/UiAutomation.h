// The hook through which tests and scripted runs answer popup menus,
// dialogs, message boxes and file choosers without a person.
#pragma once

#include <cstdint>
#include <string>

struct Window;
struct Menu;
struct PrintDialogRecord;

// The answer of the hook for an interaction it may take over.
enum class AutomationAnswer {
  kInteract,  //!< the hook does not answer: the interaction runs as usual
  kAnswered,  //!< the hook answered
};

// An answer to the print dialog, given as a person would give it: the
// pages (used only where the dialog offers a page range) and the copies
// are typed into its fields, then Print or Cancel is pressed.
struct PrintDialogAnswer {
  enum class Button { kPrint, kCancel };
  enum class Pages { kAll, kRange };
  Button button = Button::kCancel;
  Pages pages = Pages::kAll;
  int32_t fromPage = 0;
  int32_t toPage = 0;
  int32_t copies = 1;
};

// Every method runs on the UI thread while the interaction it concerns is
// open. The defaults let the real interaction run.
class UiAutomation {
 public:
  virtual ~UiAutomation() = default;

  // A popup menu is about to be tracked. Answering sets *command to the
  // chosen id, or to 0 to cancel.
  virtual AutomationAnswer answerPopupMenu(Menu* menu, Window* owner, int32_t* command) {
    return AutomationAnswer::kInteract;
  }

  // A dialog has been initialised. The hook may set control texts, click
  // buttons (clickDialogButton) and read control states. When it answers and
  // the dialog is still open afterwards, the dialog ends with kIdCancel so a
  // scripted run never waits for a person.
  virtual AutomationAnswer dialogOpened(Window* dialog, int32_t templateId) {
    return AutomationAnswer::kInteract;
  }

  // A message box is opening. Answering sets *result (kIdOk, kIdYes, ...).
  virtual AutomationAnswer answerMessageBox(Window* owner, const char* text, const char* caption,
                                            uint32_t style, int32_t* result) {
    return AutomationAnswer::kInteract;
  }

  // A file chooser is opening. Answering sets *chosen: true with *path set,
  // or false to cancel.
  virtual AutomationAnswer answerFileChooser(Window* owner, const char* filter, std::string* path,
                                             bool* chosen) {
    return AutomationAnswer::kInteract;
  }

  // The print dialog is opening on the record (its blocks made). Answering
  // sets *answer, which the dialog takes through its own checks: an answer
  // it refuses ends it as cancelled. Not answering offers the dialog to
  // dialogOpened as any other.
  virtual AutomationAnswer answerPrintDialog(Window* owner, const PrintDialogRecord& record,
                                             PrintDialogAnswer* answer) {
    return AutomationAnswer::kInteract;
  }
};

// Installs the hook; null removes it. The hook must outlive its installation.
void setUiAutomation(UiAutomation* automation);
UiAutomation* uiAutomation();

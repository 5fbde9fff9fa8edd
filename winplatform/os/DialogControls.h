// The layer's dialog controls: static text, edit field and push buttons as
// child windows, with their state, drawing and input.
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/Dialog.h"
#include "winplatform/os/Window.h"

// The most characters an edit field holds; typing past it is ignored.
inline constexpr int32_t kEditMaxCharacters = 32767;

// Makes a control of the kind inside the dialog; null when the window
// system refuses it.
Window* createDialogControl(Window* dialog, const DialogControl& control);

// The kind of a window made by createDialogControl; false for any other.
bool dialogControlKind(Window* window, DialogControlKind* kind);
bool isDialogControl(Window* window);
bool dialogButtonControl(Window* window);
// Whether Tab can move the focus to the control.
bool controlTakesFocus(Window* window);

// Text of a control (UTF-8). Setting an edit field's text puts the caret at
// its end and notifies the dialog of the change.
std::string controlText(Window* control);
void setControlText(Window* control, const char* utf8);

// Repaints controls whose enabled state changed since they were drawn.
void refreshControlStates(Window* dialog);

// Sends the click of a button to its dialog.
void notifyButtonClicked(Window* button);

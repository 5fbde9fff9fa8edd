// Running a dialog from a template held by the caller, for the layer's own
// message boxes and path-entry dialog.
#pragma once

#include <cstdint>

#include "winplatform/os/Dialog.h"

// Whether the automation hook hears of the dialog when it opens.
enum class DialogAutomation { kOffered, kNotOffered };

intptr_t runDialog(const DialogTemplate& dialogTemplate, int32_t templateId, Window* owner,
                   DialogProc procedure, intptr_t parameter, DialogAutomation automation);

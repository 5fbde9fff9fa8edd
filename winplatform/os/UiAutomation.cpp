// The installed automation hook.
#include "winplatform/os/UiAutomation.h"

namespace {
UiAutomation* g_automation = nullptr;
}  // namespace

void setUiAutomation(UiAutomation* automation) { g_automation = automation; }

UiAutomation* uiAutomation() { return g_automation; }

// A process-wide option of the platform layer that the host settings set.
#pragma once

// Clear until the host's settings set it.
bool platformOptionFlag();
void setPlatformOptionFlag(bool value);

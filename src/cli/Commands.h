#pragma once

#include "Command.h"

// Each command, built in its own file. The table lists them in the order of the tool's help.
[[nodiscard]] Command statusCommand();
[[nodiscard]] Command campaignsCommand();
[[nodiscard]] Command sendCommand();
[[nodiscard]] Command dispatchCommand();
[[nodiscard]] Command reportCommand();
[[nodiscard]] Command previewCommand();
[[nodiscard]] Command protectCommand();
[[nodiscard]] Command helpCommand();

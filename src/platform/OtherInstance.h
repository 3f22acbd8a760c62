#pragma once

#include <QString>

// Ends another running process of this program (same executable name, same user), the first
// one found; returns whether one was ended. The process running this never ends itself.
bool terminateOtherInstance();

#pragma once

// Memory the program has freed, given back to the system.
namespace freedmemory {

// Returns the free parts of the heap to the system, so that a window that held much (a long
// list) leaves the process as small as before it opened. The allocator otherwise keeps them
// for later use.
void giveBack();

} // namespace freedmemory

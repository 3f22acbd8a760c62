#include "FreedMemory.h"

#include <malloc.h>

namespace freedmemory {

void giveBack() {
#ifdef __GLIBC__
    (void)malloc_trim(0);
#endif
}

} // namespace freedmemory

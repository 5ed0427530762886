/*
 * Tests for room by mapping without access or reserved swap, so a large size costs no memory.
 */
#include "platform/headroom.h"

#include <sys/mman.h>

namespace corvana {

bool HasAddressSpace(std::size_t size)
{
    void* reserved =
        ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return false;
    ::munmap(reserved, size);
    return true;
}

} // namespace corvana

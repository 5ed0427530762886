#include "platform/headroom.h"

#include <QThread>

#include <algorithm>
#include <sys/mman.h>

namespace corvana {

std::size_t ListingHeadroom()
{
    // Read each time: the cores a process may use can change while it runs.
    const auto cores = static_cast<std::size_t>(std::max(2, QThread::idealThreadCount()));
    return cores * (std::size_t{128} << 20);
}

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

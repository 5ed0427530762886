#pragma once

#include <cstddef>

namespace corvana {

// The address space kept free once a document is listed. Painting the window, the next
// Open's backup thread, the dialogs and the opener all need some, and Qt waits forever for
// a thread it could not start. Qt's pool starts a worker per core, and each may take a 64 MiB
// heap arena and an 8 MiB stack: bench_headroom measures 64 MiB on one or two cores, 192 on
// four, 512 on eight and 800 to 1024 on fifteen. Twice that or more: 128 MiB a core, never
// less than for two.
std::size_t ListingHeadroom();

// True when size more bytes of address space can still be had: reserved, not touched, and
// given back at once.
bool HasAddressSpace(std::size_t size);

} // namespace corvana

#pragma once

#include <cstddef>

namespace corvana {

// The address space kept free once a document is listed. Painting the window, the next
// Open's backup thread, the dialogs and the opener all need some, and Qt waits forever for
// a thread it could not start; bench_headroom measures what they take: 64 MiB on two
// cores under X. Each further core's worker thread may take another 64 MiB heap arena and
// an 8 MiB stack, hence four times that.
inline constexpr std::size_t kListingHeadroom = std::size_t{256} << 20;

// True when size more bytes of address space can still be had: reserved, not touched, and
// given back at once.
bool HasAddressSpace(std::size_t size);

} // namespace corvana

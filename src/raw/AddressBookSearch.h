// Finding IncrediMail address books (job/AddressBookLayout.h) in raw sectors and writing each
// one's contacts to a numbered listing: every contact as its 26 labelled lines and a dash line.
// Records, names and the book's length come from the disk and are untrusted: a book is walked
// slot by slot within the range, and its list ends at a record whose first byte is zero.
#pragma once

#include "raw/RawSearch.h"

#include <cstddef>
#include <span>
#include <string>

namespace kelvane {

// The dash line after every contact of a raw listing.
inline constexpr std::size_t rawListingDashCount = 73;

bool hasAddressBookSignature(std::span<const std::byte> bytes);
// A 70-byte address book header holding the signature and zeros elsewhere.
std::string addressBookHeaderBytes();

} // namespace kelvane

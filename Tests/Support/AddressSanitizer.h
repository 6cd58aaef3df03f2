// Whether this test program is built with the address sanitizer, for the tests whose subject
// that build changes (memory it takes from elsewhere, a limit on the address space it cannot
// start under).
#pragma once

namespace Testing
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
} // namespace Testing

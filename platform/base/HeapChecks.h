// Whether the build checks the heap (address or memory sanitizer). Pools that keep freed blocks
// for reuse leave them to the heap then, so that a block used after it was freed is still caught.
#pragma once

namespace qv {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kHeapChecked = true;
#else
inline constexpr bool kHeapChecked = false;
#endif
#else
inline constexpr bool kHeapChecked = false;
#endif

} // namespace qv

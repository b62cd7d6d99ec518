#pragma once
// NFCE_HEAP_DO_ASAN: 1 where AddressSanitizer keeps its own heap (what the system's
// allocator reports then says nothing of the program), else 0. gcc says so by a macro,
// clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define NFCE_HEAP_DO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NFCE_HEAP_DO_ASAN 1
#endif
#endif
#ifndef NFCE_HEAP_DO_ASAN
#define NFCE_HEAP_DO_ASAN 0
#endif

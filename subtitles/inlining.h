// Marks that tell the compiler what to build into its caller and what to keep
// out of line, where measuring showed it matters. Other compilers get plain
// inline and nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define SUBTITLES_INLINE [[gnu::always_inline]] inline
#define SUBTITLES_NOINLINE [[gnu::noinline]]
#else
#define SUBTITLES_INLINE inline
#define SUBTITLES_NOINLINE
#endif

# The *_avx2.cpp files of a list, built for AVX2 in the calling folder's
# targets; their loops run only on processors that have it (frames/simd.h).
# Sets `out_defined` to TRUE where the compiler targets x86 and the files get
# AVX2, so the caller defines FRAMES_AVX2=1 where its targets need it.
function(subplayer_avx2_sources out_defined)
  set(${out_defined} FALSE PARENT_SCOPE)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    return()
  endif()
  set(avx2_sources ${ARGN})
  list(FILTER avx2_sources INCLUDE REGEX "_avx2\\.cpp$")
  if(MSVC)
    set(avx2_options /arch:AVX2)
  else()
    set(avx2_options -mavx2)
    if(MINGW)
      # 64-bit Windows keeps the stack 16-byte aligned, while GCC spills AVX
      # registers with 32-byte aligned moves: the assembler makes them unaligned.
      list(APPEND avx2_options -Wa,-muse-unaligned-vector-move)
    endif()
  endif()
  set_source_files_properties(${avx2_sources} PROPERTIES COMPILE_OPTIONS "${avx2_options}")
  set(${out_defined} TRUE PARENT_SCOPE)
endfunction()

# One warning policy for every target of the project.
function(subplayer_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 /permissive-)
    if(SUBPLAYER_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(SUBPLAYER_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Windows targets: Unicode APIs, no min/max macros, and (with MinGW) a static
# runtime so the .exe starts on a plain Windows with no MinGW DLLs beside it.
function(subplayer_windows_target target)
  subplayer_warnings(${target})
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX)
  if(MINGW)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

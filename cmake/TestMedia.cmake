# Test media made by Debian's ffmpeg at build time, into the build tree.
#
# subplayer_media(<target> <output file> [AFTER <file>...] ARGS <ffmpeg arguments>...)
# makes <output file> from the ffmpeg arguments that come before the output name,
# as a part of the custom target <target> (made on first use). AFTER names files
# this one is made from, made earlier into the same target (ordered by target, so
# that no rule for them is run twice). Without ffmpeg the target stays empty, and
# the tests that need the media skip.
find_program(FFMPEG ffmpeg)

function(subplayer_media target output)
  cmake_parse_arguments(ARG "" "" "AFTER;ARGS" ${ARGN})
  if(NOT TARGET ${target})
    add_custom_target(${target})
  endif()
  if(NOT FFMPEG)
    return()
  endif()
  get_filename_component(folder ${output} DIRECTORY)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${FFMPEG} -hide_banner -loglevel error -y ${ARG_ARGS} ${output}
    COMMENT "Making test media ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_custom_target(${target}_${id} DEPENDS ${output})
  add_dependencies(${target} ${target}_${id})
  foreach(earlier IN LISTS ARG_AFTER)
    get_filename_component(earlier ${earlier} NAME)
    string(MAKE_C_IDENTIFIER ${earlier} earlier_id)
    add_dependencies(${target}_${id} ${target}_${earlier_id})
  endforeach()
endfunction()

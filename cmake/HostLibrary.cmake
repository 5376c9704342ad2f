# host_library(<target> <folder> [USES <targets...>] [EXCLUDE <regex...>])
#
# Builds the shared library of host/<folder> from every source under it but main.cpp
# files (the regexes of EXCLUDE leave more out, e.g. a sub-library's folder). Its
# users include its headers as "host/<folder>/...". It sees only its own headers and
# those of the libraries it USES (each library's folder is staged on its own under
# <build>/include/<target>, and the host's libraries never get the repository root),
# so an include of a library above it does not compile, and --no-undefined makes a
# call into one fail to link.
function(host_library target folder)
  cmake_parse_arguments(L "" "" "USES;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/host/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  # A program's main.cpp beside the library's sources is the program's own.
  foreach(regex "/main\\.cpp$" ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${regex}")
  endforeach()
  add_library(${target} SHARED ${sources})
  selvaran_stage_include(${target} PUBLIC host/${folder})
  target_link_libraries(${target} PUBLIC ${L_USES})
  if(NOT SELVARAN_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# selvaran_stage_include(<target> <PUBLIC|INTERFACE|PRIVATE> <path>)
# Lets <target> (and, PUBLIC or INTERFACE, its users) include the files of the
# source folder <path> as "<path>/...", and nothing else of the tree.
function(selvaran_stage_include target scope path)
  string(REPLACE "/" "_" stage_name "${target}_${path}")
  set(stage ${CMAKE_BINARY_DIR}/include/${stage_name})
  get_filename_component(parent ${stage}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${stage}/${path})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${stage}/${path} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${stage})
endfunction()

# The real-mode DOS build: build/dos/TREVO.EXE and build/dos/VELMAR.EXE, and
# LAUNCH.EXE, with which tools/dosbox-run starts a program in DOSBox. A GCC
# for x86 compiles for 16-bit segments (-m16), GNU ld links with program.ld
# to ELF so that --gc-sections works, and objcopy takes the image out of it.
#
# The build is a part of its own: it never goes through the host's compiler
# settings, so that CMAKE_CXX_FLAGS, the build type's flags, the hardening
# flags, the sanitizers and a clang as CXX never reach a real-mode object.
# Each object is one command of the GCC found here with the flags below.
#
#   TREVO_DOS=AUTO   (the default) built where a GCC for x86 is found
#   TREVO_DOS=ON     required: a configure error where none is
#   TREVO_DOS=OFF    not built
#   TREVO_DOS_CXX    the GCC to use, found when empty
#
# Each program's stack and near heap are sized here. TREVO's stack holds the
# walk at its deepest level with the write phase and its questions inside
# it; its near heap is the 32768-byte transfer buffer and the heap's block
# header. The linker script stops the build when data, heap and stack no
# longer fit their segment.

set(TREVO_DOS AUTO CACHE STRING "Build the real-mode DOS programs: AUTO (where a GCC for x86 is found), ON or OFF")
set_property(CACHE TREVO_DOS PROPERTY STRINGS AUTO ON OFF)
set(TREVO_DOS_CXX "" CACHE STRING "The GCC for x86 that compiles the real-mode programs (found when empty)")

set(DOS_ENABLED FALSE)
if(NOT TREVO_DOS STREQUAL "AUTO" AND NOT TREVO_DOS)
  message(STATUS "Real-mode DOS programs: not built (TREVO_DOS=OFF)")
  return()
endif()

# Says why the real-mode part cannot be built: an error when it was asked
# for, one line otherwise, and the part is left out.
macro(dos_unavailable reason)
  if(TREVO_DOS STREQUAL "AUTO")
    message(NOTICE "Real-mode DOS programs: not built, ${reason} (TREVO_DOS_CXX names one; -DTREVO_DOS=OFF leaves them out without this note)")
    return()
  endif()
  message(FATAL_ERROR "TREVO_DOS=ON, but the real-mode DOS programs cannot be built: ${reason} (TREVO_DOS_CXX names one)")
endmacro()

# The host's compiler when it is a GCC, else the first GCC on the PATH; a
# clang cannot make these programs (it has no -mpreferred-stack-boundary=2,
# and its 16-bit code is another).
if(NOT TREVO_DOS_CXX)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(dos_candidates ${CMAKE_CXX_COMPILER})
  else()
    set(dos_candidates)
  endif()
  foreach(name g++ x86_64-linux-gnu-g++ i686-linux-gnu-g++ g++-14 g++-13 g++-12 g++-11 g++-10)
    find_program(dos_found_${name} ${name})
    if(dos_found_${name})
      list(APPEND dos_candidates ${dos_found_${name}})
    endif()
    unset(dos_found_${name} CACHE)
  endforeach()
  foreach(candidate ${dos_candidates})
    execute_process(COMMAND ${candidate} -m16 -march=i386 -E -dM -x c++ /dev/null
                    OUTPUT_VARIABLE macros ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND macros MATCHES "__i386__" AND NOT macros MATCHES "__clang__")
      set(TREVO_DOS_CXX ${candidate} CACHE STRING "The GCC for x86 that compiles the real-mode programs (found when empty)" FORCE)
      break()
    endif()
  endforeach()
  if(NOT TREVO_DOS_CXX)
    dos_unavailable("no GCC for x86 is installed")
  endif()
endif()

# A name without a folder is looked for on the PATH.
if(NOT IS_ABSOLUTE "${TREVO_DOS_CXX}")
  find_program(dos_cxx_path ${TREVO_DOS_CXX})
  if(NOT dos_cxx_path)
    unset(dos_cxx_path CACHE)
    dos_unavailable("there is no ${TREVO_DOS_CXX}")
  endif()
  set(TREVO_DOS_CXX ${dos_cxx_path} CACHE STRING "The GCC for x86 that compiles the real-mode programs (found when empty)" FORCE)
  unset(dos_cxx_path CACHE)
endif()

# What the compiler must be: a GCC of C++20 that makes 16-bit i386 code.
set(dos_probe ${CMAKE_BINARY_DIR}/CMakeFiles/dos-probe.cpp)
file(WRITE ${dos_probe}
"#if !defined(__GNUC__) || defined(__clang__) || !defined(__i386__) || __GNUC__ < 10
#error not a GCC 10 or later for x86
#endif
#include <stdint.h>
constinit uint16_t probe = 1;
")
execute_process(COMMAND ${TREVO_DOS_CXX} -std=c++20 -m16 -march=i386 -ffreestanding -mpreferred-stack-boundary=2
                        -c ${dos_probe} -o ${dos_probe}.o
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  dos_unavailable("${TREVO_DOS_CXX} is no GCC 10 or later for x86 that compiles -m16")
endif()

# Its freestanding headers, and the linker and objcopy of its binutils.
execute_process(COMMAND ${TREVO_DOS_CXX} -print-file-name=include
                OUTPUT_VARIABLE DOS_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TREVO_DOS_CXX} -print-prog-name=ld
                OUTPUT_VARIABLE dos_ld OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TREVO_DOS_CXX} -dumpmachine
                OUTPUT_VARIABLE dos_machine OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${dos_ld}")
  find_program(dos_ld_path NAMES ${dos_machine}-ld ld)
  set(dos_ld "${dos_ld_path}")
  unset(dos_ld_path CACHE)
endif()
if(dos_ld)
  execute_process(COMMAND ${dos_ld} -V OUTPUT_VARIABLE dos_emulations ERROR_QUIET RESULT_VARIABLE failed)
endif()
if(NOT dos_ld OR failed OR NOT dos_emulations MATCHES "elf_i386")
  dos_unavailable("no GNU ld for elf_i386 beside ${TREVO_DOS_CXX}")
endif()
get_filename_component(dos_binutils "${dos_ld}" DIRECTORY)
find_program(dos_objcopy NAMES objcopy ${dos_machine}-objcopy HINTS ${dos_binutils} NO_DEFAULT_PATH)
if(NOT dos_objcopy)
  find_program(dos_objcopy NAMES ${dos_machine}-objcopy objcopy)
endif()
set(DOS_LINKER ${dos_ld})
set(DOS_OBJCOPY ${dos_objcopy})
unset(dos_objcopy CACHE)
if(NOT DOS_OBJCOPY)
  dos_unavailable("no objcopy beside ${DOS_LINKER}")
endif()
set(DOS_ENABLED TRUE)
message(STATUS "Real-mode DOS programs: ${TREVO_DOS_CXX}, ${DOS_LINKER}")

# The same flags as tools/check-portable.sh, plus the sections that let the
# linker drop what no program calls. What a distribution's GCC may switch on
# by default (stack protector, stack clash checks, branch markers, position
# independence) is switched off: none of it runs in real mode.
set(DOS_CXX_FLAGS
    -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-stack-protector -fno-stack-clash-protection -fcf-protection=none
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2 -fconserve-stack
    -nostdinc -isystem ${DOS_COMPILER_INCLUDE} -Wall -Wextra ${STRICT_WARNINGS})
if(TREVO_WERROR)
  list(APPEND DOS_CXX_FLAGS -Werror)
endif()

set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_OBJECT_DIR ${CMAKE_BINARY_DIR}/CMakeFiles/dos.dir)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/program.ld)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

# Objects for real mode, one command each, in DOS_OBJECTS_<name>; the
# folders after INCLUDE are searched after platform/, platform/dos and lib/.
function(dos_objects name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDE")
  set(includes)
  foreach(dir ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/platform/dos ${CMAKE_SOURCE_DIR}/lib ${arg_INCLUDE})
    list(APPEND includes -I${dir})
  endforeach()
  set(objects)
  foreach(source ${arg_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${DOS_OBJECT_DIR}/${name}/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${TREVO_DOS_CXX} ${DOS_CXX_FLAGS} ${includes} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Building real-mode object ${relative}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(DOS_OBJECTS_${name} ${objects} PARENT_SCOPE)
endfunction()

# The library's and the backend's objects, which every program links: built
# by one target that the programs wait for, so that two programs never make
# the same object at once.
file(GLOB DOS_BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/*.cpp)
dos_objects(backend SOURCES ${DOS_BACKEND_SOURCES})
dos_objects(support SOURCES ${SUPPORT_SOURCES})
add_custom_target(dos_common_objects DEPENDS ${DOS_OBJECTS_backend} ${DOS_OBJECTS_support})

# One executable, dos_<name>_exe: its objects (dos_objects(<name> …)), the
# library's and the backend's, linked with the given near heap and stack
# (bytes, whole paragraphs).
function(dos_executable name heap stack)
  set(elf ${DOS_OUTPUT_DIR}/${name}.elf)
  set(exe ${DOS_OUTPUT_DIR}/${name}.EXE)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${DOS_LINKER} -m elf_i386 --gc-sections --no-check-sections --orphan-handling=error
            -T ${DOS_LINKER_SCRIPT} --defsym REAL_HEAP_SIZE=${heap} --defsym REAL_STACK_SIZE=${stack}
            -Map ${DOS_OUTPUT_DIR}/${name}.map -o ${elf}
            ${DOS_OBJECTS_${name}} ${DOS_OBJECTS_support} ${DOS_OBJECTS_backend}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${exe}
    DEPENDS ${DOS_OBJECTS_${name}} ${DOS_OBJECTS_support} ${DOS_OBJECTS_backend} ${DOS_LINKER_SCRIPT}
    COMMENT "Linking real-mode program dos/${name}.EXE"
    VERBATIM)
  add_custom_target(dos_${name}_exe ALL DEPENDS ${exe})
  add_dependencies(dos_${name}_exe dos_common_objects)
endfunction()

file(GLOB DOS_TREVO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/trevo/*.cpp)
dos_objects(TREVO SOURCES ${DOS_TREVO_SOURCES} INCLUDE ${CMAKE_SOURCE_DIR}/trevo)
dos_executable(TREVO 32784 8192)

file(GLOB DOS_VELMAR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/velmar/*.cpp)
dos_objects(VELMAR SOURCES ${DOS_VELMAR_SOURCES} INCLUDE ${CMAKE_SOURCE_DIR}/velmar)
dos_executable(VELMAR 0 4096)

dos_objects(LAUNCH SOURCES ${CMAKE_SOURCE_DIR}/tools/dosbox/launch.cpp)
dos_executable(LAUNCH 0 2048)

# The DOS release: the two programs, README.TXT, the short guide, and
# LICENSE.TXT, both in DOS's own text form (CR LF line ends), in
# build/trevo-velmar-dos.zip. Made on every build when zip is there
# (tools/install-deps.sh installs it); with SOURCE_DATE_EPOCH set, its
# dates are that time, so that two builds of one commit make the same zip.
function(dos_text name source)
  add_custom_command(
    OUTPUT ${DOS_OUTPUT_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${DOS_OUTPUT_DIR}/${name}
            -P ${CMAKE_SOURCE_DIR}/platform/dos/dos-text.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/platform/dos/dos-text.cmake
    COMMENT "Writing dos/${name} with CR LF line ends"
    VERBATIM)
endfunction()
dos_text(README.TXT ${CMAKE_SOURCE_DIR}/platform/dos/release/README.TXT)
dos_text(LICENSE.TXT ${CMAKE_SOURCE_DIR}/LICENSE)
set(DOS_RELEASE_TEXTS ${DOS_OUTPUT_DIR}/README.TXT ${DOS_OUTPUT_DIR}/LICENSE.TXT)
add_custom_target(dos_texts ALL DEPENDS ${DOS_RELEASE_TEXTS})

find_program(ZIP_PROGRAM zip)
if(ZIP_PROGRAM)
  set(DOS_RELEASE_ZIP ${CMAKE_BINARY_DIR}/trevo-velmar-dos.zip)
  set(DOS_RELEASE_FILES ${DOS_OUTPUT_DIR}/TREVO.EXE ${DOS_OUTPUT_DIR}/VELMAR.EXE ${DOS_RELEASE_TEXTS})
  add_custom_command(
    OUTPUT ${DOS_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${ZIP_PROGRAM} -DOUT=${DOS_RELEASE_ZIP}
            -DSTAGE=${CMAKE_BINARY_DIR}/CMakeFiles/dos-release "-DFILES=${DOS_RELEASE_FILES}"
            -P ${CMAKE_SOURCE_DIR}/platform/dos/dos-zip.cmake
    DEPENDS ${DOS_RELEASE_FILES} ${CMAKE_SOURCE_DIR}/platform/dos/dos-zip.cmake
    COMMENT "Packing trevo-velmar-dos.zip"
    VERBATIM)
  add_custom_target(dos_release ALL DEPENDS ${DOS_RELEASE_ZIP})
  add_dependencies(dos_release dos_TREVO_exe dos_VELMAR_exe dos_texts)
else()
  message(NOTICE "The DOS release zip: not made, zip is not installed (tools/install-deps.sh installs it)")
endif()

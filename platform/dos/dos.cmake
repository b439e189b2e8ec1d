# The real-mode DOS build: build/dos/TREVO.EXE and build/dos/VELMAR.EXE, and
# LAUNCH.EXE, with which tools/dosbox-run starts a program in DOSBox. The
# machine's own g++ compiles for 16-bit segments (-m16), GNU ld links with
# program.ld to ELF so that --gc-sections works, and objcopy takes the image
# out of it.
#
# Each program's stack and near heap are sized here. TREVO's stack holds the
# walk at its deepest level with the write phase and its questions inside
# it; its near heap is the 32768-byte transfer buffer and the heap's block
# header. The linker script stops the build when data, heap and stack no
# longer fit their segment.

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE DOS_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

# The same flags as tools/check-portable.sh, plus the sections that let the
# linker drop what no program calls.
set(DOS_CXX_FLAGS
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2 -fconserve-stack
    -nostdinc -isystem ${DOS_COMPILER_INCLUDE} -Wall -Wextra -Werror)

set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/program.ld)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR})

# Objects for real mode. The directory's options (warnings, sanitizers) are
# replaced, not added to: none of the host's instrumentation can run there.
function(dos_objects name)
  add_library(${name} OBJECT ${ARGN})
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS ${DOS_CXX_FLAGS})
  set_property(TARGET ${name} PROPERTY COMPILE_DEFINITIONS "")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/dos)
endfunction()

file(GLOB DOS_BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/*.cpp)
dos_objects(dos_backend ${DOS_BACKEND_SOURCES})
dos_objects(dos_support ${SUPPORT_SOURCES})

# One executable: its objects, the library's and the backend's, linked with
# the given near heap and stack (bytes, whole paragraphs).
function(dos_executable name heap stack)
  set(elf ${DOS_OUTPUT_DIR}/${name}.elf)
  set(exe ${DOS_OUTPUT_DIR}/${name}.EXE)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${CMAKE_LINKER} -m elf_i386 --gc-sections --no-check-sections --orphan-handling=error
            -T ${DOS_LINKER_SCRIPT} --defsym REAL_HEAP_SIZE=${heap} --defsym REAL_STACK_SIZE=${stack}
            -Map ${DOS_OUTPUT_DIR}/${name}.map -o ${elf}
            $<TARGET_OBJECTS:dos_${name}> $<TARGET_OBJECTS:dos_support> $<TARGET_OBJECTS:dos_backend>
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${exe}
    DEPENDS dos_${name} dos_support dos_backend ${DOS_LINKER_SCRIPT}
            $<TARGET_OBJECTS:dos_${name}> $<TARGET_OBJECTS:dos_support> $<TARGET_OBJECTS:dos_backend>
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(dos_${name}_exe ALL DEPENDS ${exe})
endfunction()

file(GLOB DOS_TREVO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/trevo/*.cpp)
dos_objects(dos_TREVO ${DOS_TREVO_SOURCES})
target_include_directories(dos_TREVO PRIVATE ${CMAKE_SOURCE_DIR}/trevo)
dos_executable(TREVO 32784 8192)

file(GLOB DOS_VELMAR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/velmar/*.cpp)
dos_objects(dos_VELMAR ${DOS_VELMAR_SOURCES})
target_include_directories(dos_VELMAR PRIVATE ${CMAKE_SOURCE_DIR}/velmar)
dos_executable(VELMAR 0 4096)

dos_objects(dos_LAUNCH ${CMAKE_SOURCE_DIR}/tools/dosbox/launch.cpp)
dos_executable(LAUNCH 0 2048)

# The DOS release: the two programs and README.TXT, the short guide in DOS's
# own text form (CR LF line ends), in build/trevo-velmar-dos.zip. Made on
# every build when zip is there (tools/install-deps.sh installs it).
set(DOS_RELEASE_TEXT ${DOS_OUTPUT_DIR}/README.TXT)
add_custom_command(
  OUTPUT ${DOS_RELEASE_TEXT}
  COMMAND sed -e "s/$/\r/" ${CMAKE_SOURCE_DIR}/platform/dos/release/README.TXT > ${DOS_RELEASE_TEXT}
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/release/README.TXT
  VERBATIM)
find_program(ZIP_PROGRAM zip)
if(ZIP_PROGRAM)
  set(DOS_RELEASE_ZIP ${CMAKE_BINARY_DIR}/trevo-velmar-dos.zip)
  add_custom_command(
    OUTPUT ${DOS_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${DOS_RELEASE_ZIP}
    # -X: no host owners or extended times; -D: no folder entries; -j: the
    # files at the top, as they go onto a floppy.
    COMMAND ${ZIP_PROGRAM} -q -X -D -j ${DOS_RELEASE_ZIP}
            ${DOS_OUTPUT_DIR}/TREVO.EXE ${DOS_OUTPUT_DIR}/VELMAR.EXE ${DOS_RELEASE_TEXT}
    DEPENDS ${DOS_OUTPUT_DIR}/TREVO.EXE ${DOS_OUTPUT_DIR}/VELMAR.EXE ${DOS_RELEASE_TEXT}
    VERBATIM)
  add_custom_target(dos_release ALL DEPENDS ${DOS_RELEASE_ZIP})
  add_dependencies(dos_release dos_TREVO_exe dos_VELMAR_exe)
endif()

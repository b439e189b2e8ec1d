# The DOS build's own proof: the programs run in DOSBox through
# tools/dosbox-run and on the host DOS, on the same trees, and must agree
# byte for byte. PROBE, a program of the tests, is built for both as well.
dos_objects(dos_PROBE ${CMAKE_SOURCE_DIR}/tests/dos/probe/probe.cpp)
dos_executable(PROBE 32784 4096)

add_executable(probe ${CMAKE_SOURCE_DIR}/tests/dos/probe/probe.cpp ${CMAKE_SOURCE_DIR}/platform/host/entry.cpp)
target_link_libraries(probe PRIVATE support host_dos)
set_target_properties(probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# DOSBox runs the same executables in both builds; the sanitizers have
# nothing to look at there.
if(NOT SANITIZE)
  test_suite(dos)
  add_dependencies(test_dos trevo velmar probe dos_TREVO_exe dos_VELMAR_exe dos_LAUNCH_exe dos_PROBE_exe)
  target_compile_definitions(test_dos PRIVATE DOS_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                              DOS_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

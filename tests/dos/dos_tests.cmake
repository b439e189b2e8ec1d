# The DOS build's own proof: the programs run in DOSBox through
# tools/dosbox-run and on the host DOS, on the same trees, and must agree
# byte for byte. PROBE, a program of the tests, is built for both as well.
dos_objects(PROBE SOURCES ${CMAKE_SOURCE_DIR}/tests/dos/probe/probe.cpp)
dos_executable(PROBE 32784 4096)

add_executable(probe ${CMAKE_SOURCE_DIR}/tests/dos/probe/probe.cpp)
target_link_libraries(probe PRIVATE host_entry support host_dos)
set_target_properties(probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# DOSBox runs the same executables in both builds; the sanitizers have
# nothing to look at there.
if(NOT SANITIZE)
  test_suite(dos host_dos dosattrib_decode)
  # Trees are dumped by the end-to-end harness's one dumper.
  target_sources(test_dos PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/harness.cpp)
  target_compile_definitions(test_dos PRIVATE E2E_BIN_DIR="${CMAKE_BINARY_DIR}" E2E_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_dos trevo velmar probe dos_TREVO_exe dos_VELMAR_exe dos_LAUNCH_exe dos_PROBE_exe dos-attrib)
  target_compile_definitions(test_dos PRIVATE DOS_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                              DOS_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The end-to-end table a second time, against the DOS build in DOSBox: the
# same test_e2e, each row run through tools/dosbox-run (E2E_DOSBOX=1). Rows
# append their outcome to a summary that the last test prints.
if(NOT SANITIZE AND TARGET test_e2e)
  set(DOSBOX_E2E_SUMMARY ${CMAKE_BINARY_DIR}/dosbox-e2e.summary)
  add_dependencies(test_e2e dos_TREVO_exe dos_VELMAR_exe dos_LAUNCH_exe dos-attrib)
  gtest_discover_tests(test_e2e
    TEST_PREFIX "dosbox/"
    TEST_FILTER "-Harness*"
    DISCOVERY_TIMEOUT 60
    # One value only: the discovered tests get these as plain words, so a
    # second ENVIRONMENT entry would swallow the properties after it. The
    # rows write to <build>/dosbox-e2e.summary by default.
    PROPERTIES ENVIRONMENT "E2E_DOSBOX=1"
               FIXTURES_REQUIRED dosbox_e2e
               LABELS dosbox)
  add_test(NAME dosbox_e2e_start COMMAND ${CMAKE_COMMAND} -E rm -f ${DOSBOX_E2E_SUMMARY})
  add_test(NAME dosbox_e2e_summary
           COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/e2e-summary.sh ${DOSBOX_E2E_SUMMARY})
  set_tests_properties(dosbox_e2e_start PROPERTIES FIXTURES_SETUP dosbox_e2e)
  set_tests_properties(dosbox_e2e_summary PROPERTIES FIXTURES_CLEANUP dosbox_e2e)
endif()

if(NOT SANITIZE AND DOS_RELEASE_ZIP)
  add_test(NAME dos_release
           COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/check-release.sh ${DOS_RELEASE_ZIP} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
endif()

# The processor check that each program makes first, read from its code:
# DOSBox runs no processor older than a 386, so none of its runs can show it.
if(NOT SANITIZE)
  add_test(NAME dos_cpu_check
           COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/check-cpu-check.sh
                   ${DOS_OUTPUT_DIR}/TREVO.elf ${DOS_OUTPUT_DIR}/VELMAR.elf ${DOS_OUTPUT_DIR}/LAUNCH.elf)
endif()

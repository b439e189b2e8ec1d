# What `cmake --install` puts under its prefix, and the Debian package that
# CPack makes of the same files (`cpack -G DEB` in the build folder):
#
#   bin/trevo, bin/velmar                the programs on the host DOS
#   share/man/man1/trevo.1.gz, velmar.1.gz
#   share/doc/trevo-velmar/README.md     the user's guide, and docs/ beside it
#   share/doc/trevo-velmar/copyright, changelog.gz
#   share/trevo-velmar/                  the real-mode DOS programs and their
#                                        README.TXT, when built
include(GNUInstallDirs)

# Installing and packaging take the build as it is and never rebuild it: the
# package test runs cpack while other tests run the build's programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# One name for the package and for its folders under share/: the project's
# name as Debian spells package names, which allow no underscore.
set(PACKAGE_FOLDER trevo-velmar)

install(TARGETS trevo velmar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installation (cmake --install --strip, and the package) leaves
# out the compilers' notes too, as the distribution's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program trevo velmar)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy could not take .comment out of \${program}\")
      endif()
    endforeach()
  endif()")

# Man pages go out compressed, as Debian ships them; man reads them so.
set(MAN_PAGES trevo.1 velmar.1)
set(compressed_pages)
foreach(page ${MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" >\"$2\"" sh ${CMAKE_SOURCE_DIR}/man/${page} ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND compressed_pages ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The guide with the documents it links to, so that its links hold where it
# is installed; the licence in the machine-readable form Debian reads, and
# the changelog compressed, as Debian ships both.
set(DOC_FOLDER ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${DOC_FOLDER})
file(GLOB GUIDE_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${GUIDE_DOCUMENTS} DESTINATION ${DOC_FOLDER}/docs)
set(compressed_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${compressed_changelog}
  COMMAND sh -c "gzip -9 -n -c \"$1\" >\"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/changelog ${compressed_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${compressed_changelog})
install(FILES ${compressed_changelog} DESTINATION ${DOC_FOLDER})

# Everything an installation takes from the build: what ./run.sh builds.
add_custom_target(programs)
add_dependencies(programs trevo velmar man_pages changelog)

# The real-mode programs are made by their own build step into build/dos/;
# whichever of them are there when installing are taken along. The test is
# made at install time, and share/trevo-velmar/ is only made for them.
set(DOS_PROGRAM_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_PROGRAMS TREVO.EXE VELMAR.EXE TREVO.COM VELMAR.COM README.TXT)
install(CODE "
  foreach(program ${DOS_PROGRAMS})
    if(EXISTS \"${DOS_PROGRAM_DIR}/\${program}\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/${PACKAGE_FOLDER}\"
           TYPE FILE FILES \"${DOS_PROGRAM_DIR}/\${program}\")
    endif()
  endforeach()")

# The Debian package. Its run-time dependencies are what dpkg-shlibdeps finds
# the two binaries linking, and nothing else.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_FOLDER})
set(CPACK_PACKAGE_VERSION ${PACKAGE_RELEASE})
# A reserved domain, until the project has one of its own.
set(CPACK_PACKAGE_CONTACT "The TREVO and VELMAR developers <maintainers@trevo-velmar.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS tree copier and attribute tool")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TREVO copies files and whole directory trees, selecting them by name
pattern, archive attribute and date, and asks before it creates or
overwrites files. VELMAR lists and changes the archive, system, hidden and
read-only attributes of files.

Both are DOS command-line programs. On Linux they run on a small DOS of
their own that maps DOS drives to host directories; the real-mode DOS
programs are included when they were built.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The checks of the above run in the plain build only: a sanitizer build's
# binaries are not what anyone installs.
if(NOT SANITIZE)
  add_test(NAME man_pages
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-man-pages.sh
                   ${CMAKE_SOURCE_DIR}/man ${CMAKE_BINARY_DIR})
  add_test(NAME install
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh
                   ${CMAKE_BINARY_DIR})
  add_test(NAME debian_package
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-debian-package.sh
                   ${CMAKE_BINARY_DIR})
  # Both install the build; one at a time keeps install_manifest.txt whole.
  set_tests_properties(install debian_package PROPERTIES
                       RESOURCE_LOCK build_install SKIP_RETURN_CODE 77)
endif()

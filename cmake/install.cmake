# What `cmake --install` puts under its prefix, and the Debian package that
# CPack makes of the same files (`cpack -G DEB` in the build folder):
#
#   bin/trevo, bin/velmar                the programs on the host DOS
#   share/man/man1/trevo.1.gz, velmar.1.gz
#   share/doc/trevo-velmar/README.md     the user's guide, and the documents
#                                        of docs/ it links to
#   share/doc/trevo-velmar/copyright, changelog.gz
#   share/trevo-velmar/                  the real-mode DOS programs and their
#                                        README.TXT, where the build makes them
include(GNUInstallDirs)

# Installing and packaging take the build as it is and never rebuild it:
# the package test runs cpack while other tests run the build's programs.
# Only a tree not built yet (make install, or cmake --install, straight
# after the configure) gets what it installs, the target programs, built
# first; the make that runs the installation hands its jobs to nobody.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(BUILT_FOR_INSTALL $<TARGET_FILE:trevo> $<TARGET_FILE:velmar> ${CMAKE_BINARY_DIR}/changelog.gz)
if(DOS_ENABLED)
  list(APPEND BUILT_FOR_INSTALL ${DOS_OUTPUT_DIR}/TREVO.EXE ${DOS_OUTPUT_DIR}/VELMAR.EXE ${DOS_OUTPUT_DIR}/README.TXT)
endif()
install(CODE "
  foreach(built \"$<JOIN:${BUILT_FOR_INSTALL},\" \">\")
    if(NOT EXISTS \"\${built}\")
      execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env --unset=MAKEFLAGS --unset=MAKELEVEL
                              \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target programs
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"the programs could not be built for the installation\")
      endif()
      break()
    endif()
  endforeach()")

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

# The folders the man pages name, as they are where the files go: relative
# ones under the prefix of the installation, which cmake --install --prefix
# and cpack choose only when installing.
set(DOC_FOLDER ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_FOLDER})
set(DOS_FOLDER ${CMAKE_INSTALL_DATADIR}/${PACKAGE_FOLDER})
foreach(folder DOC_FOLDER DOS_FOLDER)
  if(IS_ABSOLUTE ${${folder}})
    set(${folder}_AT_INSTALL ${${folder}})
  else()
    set(${folder}_AT_INSTALL "\${CMAKE_INSTALL_PREFIX}/${${folder}}")
  endif()
endforeach()

# Man pages: the build's own copies, for the configured prefix, which the
# tests read (build/man/); installed ones are written for the prefix of
# the installation and go out compressed, as Debian ships them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(MAN_PAGES trevo.1 velmar.1)
set(built_pages)
foreach(page ${MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/man/${page} -DOUT=${out}
            -DDOCDIR=${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/${PACKAGE_FOLDER}
            -DDOSDIR=${CMAKE_INSTALL_FULL_DATADIR}/${PACKAGE_FOLDER}
            -DDOS=${DOS_ENABLED} -P ${CMAKE_SOURCE_DIR}/cmake/man-page.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_SOURCE_DIR}/cmake/man-page.cmake
    VERBATIM)
  list(APPEND built_pages ${out})
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DIN=${CMAKE_SOURCE_DIR}/man/${page}\"
                            \"-DOUT=${CMAKE_BINARY_DIR}/man/installed/${page}.gz\"
                            \"-DDOCDIR=${DOC_FOLDER_AT_INSTALL}\" \"-DDOSDIR=${DOS_FOLDER_AT_INSTALL}\"
                            -DDOS=${DOS_ENABLED} \"-DGZIP=${GZIP_PROGRAM}\"
                            -P \"${CMAKE_SOURCE_DIR}/cmake/man-page.cmake\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"the man page ${page} could not be written\")
    endif()")
  install(FILES ${CMAKE_BINARY_DIR}/man/installed/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${built_pages})

# The guide with the documents it links to, so that its links hold where it
# is installed (HACKING.md, the developers' notes, is for the source tree);
# the licence in the machine-readable form Debian reads, and the changelog
# compressed, as Debian ships both.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${DOC_FOLDER})
file(GLOB GUIDE_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
list(REMOVE_ITEM GUIDE_DOCUMENTS ${CMAKE_SOURCE_DIR}/docs/HACKING.md)
install(FILES ${GUIDE_DOCUMENTS} DESTINATION ${DOC_FOLDER}/docs)
set(compressed_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${compressed_changelog}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${compressed_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${compressed_changelog})
install(FILES ${compressed_changelog} DESTINATION ${DOC_FOLDER})

# The real-mode programs and their guide, where the build makes them.
if(DOS_ENABLED)
  install(FILES ${DOS_OUTPUT_DIR}/TREVO.EXE ${DOS_OUTPUT_DIR}/VELMAR.EXE ${DOS_OUTPUT_DIR}/README.TXT
          DESTINATION ${DOS_FOLDER})
endif()

# Everything an installation takes from the build: what ./run.sh builds.
add_custom_target(programs)
add_dependencies(programs trevo velmar man_pages changelog)
if(DOS_ENABLED)
  add_dependencies(programs dos_TREVO_exe dos_VELMAR_exe dos_texts)
endif()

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
programs come along where the package's build could make them.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

# Packs the DOS release: the files of FILES (a list) at the top of the zip
# OUT, in that order, as they go onto a floppy. Each is copied into STAGE
# first, readable by all, and dated SOURCE_DATE_EPOCH when that is set, so
# that the zip depends on nothing but the files' bytes; zip stores local
# times, so it runs in UTC.
#
#   cmake -DZIP=zip -DOUT=release.zip -DSTAGE=folder "-DFILES=A;B" -P dos-zip.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
set(staged)
foreach(file ${FILES})
  file(COPY ${file} DESTINATION ${STAGE} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  get_filename_component(name ${file} NAME)
  list(APPEND staged ${STAGE}/${name})
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${staged} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not date the release's files SOURCE_DATE_EPOCH ($ENV{SOURCE_DATE_EPOCH})")
  endif()
endif()
set(ENV{TZ} UTC)
file(REMOVE ${OUT})
# -X: no host owners or extended times; -D: no folder entries; -j: the
# files at the top.
execute_process(COMMAND ${ZIP} -q -X -D -j ${OUT} ${staged} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "zip could not pack ${OUT}")
endif()
file(REMOVE_RECURSE ${STAGE})

# Run by CPack on the staged files of the Debian package, before they are packed: Debian
# ships manual pages compressed with gzip -9n (no name or time stamp inside, so the same
# page always gives the same bytes) and a copyright file under /usr/share/doc/PACKAGE.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB pages "${root}/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages staged under ${root}/share/man/man1")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${page} failed")
  endif()
endforeach()

# file(COPY), not file(INSTALL): CPack still has DESTDIR set to the staging directory, and
# file(INSTALL) would put it in front of this path a second time.
file(COPY "${CPACK_QV_COPYRIGHT_FILE}" DESTINATION "${root}/share/doc/${CPACK_PACKAGE_NAME}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Run by CPack on the staged files of the Debian package, before they are packed: Debian
# ships manual pages and the changelog compressed with gzip -9n (no name or time stamp
# inside, so the same text always gives the same bytes), and the copyright file and the
# changelog under /usr/share/doc/PACKAGE.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# The package is named for the architecture dpkg runs on, and dpkg-shlibdeps reads that
# architecture's libraries: a tree built for another (a cross build, or -m32 on a 64-bit
# system) is refused here rather than packed under the wrong name.
execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH_BITS OUTPUT_VARIABLE bits
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(CPACK_QV_CROSSCOMPILING)
  message(FATAL_ERROR "this tree is cross-built: make deb packs a native build only")
elseif(NOT bits EQUAL CPACK_QV_TARGET_BITS)
  message(FATAL_ERROR "this tree is built ${CPACK_QV_TARGET_BITS}-bit and this system's packages are "
                      "${bits}-bit: make deb packs a native build only")
endif()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# file(COPY), not file(INSTALL): CPack still has DESTDIR set to the staging directory, and
# file(INSTALL) would put it in front of this path a second time.
foreach(text IN ITEMS "${CPACK_QV_COPYRIGHT_FILE}" "${CPACK_QV_CHANGELOG_FILE}")
  file(COPY "${text}" DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

file(GLOB pages "${root}/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages staged under ${root}/share/man/man1")
endif()
foreach(text IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${text}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${text} failed")
  endif()
endforeach()

# The release archive of the Windows build: the target "package" (CPack, ZIP)
# makes zonte-<version>-win32.zip and zonte-<version>-win32.zip.sha256 in the
# build folder. The version is the project's, which the DLL's VERSIONINFO
# carries too. The archive unpacks straight into the host's plug-in folder,
# so every file but zonte.dll carries the plug-in's name: the host simulator,
# a text on installing and configuring, and the samples. No test program
# goes in, and the binaries need no runtime DLL (every runtime is linked in).

configure_file(${CMAKE_CURRENT_LIST_DIR}/package_readme.txt.in
               ${CMAKE_BINARY_DIR}/package/zonte-readme.txt @ONLY NEWLINE_STYLE CRLF)

# The import libraries of the DLL and of the host (which exports its host
# entry) are for linking only: excluded from the archive.
install(TARGETS zonte zonte-host
        RUNTIME DESTINATION .
        ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/package/zonte-readme.txt DESTINATION .)
file(GLOB zonte_sample_settings ${CMAKE_SOURCE_DIR}/samples/*.ini)
install(FILES ${CMAKE_SOURCE_DIR}/samples/zonte.lng ${CMAKE_SOURCE_DIR}/samples/packets.txt
              ${zonte_sample_settings}
        DESTINATION zonte-samples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zonte)
set(CPACK_PACKAGE_VENDOR "Zonte")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zonte-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
include(CPack)

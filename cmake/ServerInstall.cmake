# What `cmake --install` puts under the prefix for the directory server: the
# program, its systemd unit and an example nginx configuration in front of it.
# They form the component "directory", which the viewer's Debian package
# (cmake/Install.cmake) leaves out: a desktop install needs no server.
include(GNUInstallDirs)

install(TARGETS ovisto-directory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT directory)
configure_file(${PROJECT_SOURCE_DIR}/dist/ovisto-directory.service.in
               ${CMAKE_BINARY_DIR}/dist/ovisto-directory.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/ovisto-directory.service
        DESTINATION lib/systemd/system COMPONENT directory)
install(FILES ${PROJECT_SOURCE_DIR}/dist/ovisto-directory.nginx.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ovisto-directory/examples COMPONENT directory)

# The package takes only the viewer's files (the component without a name).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    CACHE INTERNAL "")

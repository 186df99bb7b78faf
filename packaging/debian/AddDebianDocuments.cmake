# Run by CPack once it has staged the files to package: adds the Debian package's copyright file and changelog
# to the documentation folder, which a plain install has no use for.
if(CPACK_GENERATOR STREQUAL "DEB")
    file(COPY ${CPACK_SCOPE_DEBIAN_DOCUMENTS}
        DESTINATION "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_SCOPE_DOCDIR}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# What is installed besides the programs, and the Debian package made from it: cpack -G DEB in the
# build folder (make package builds it hardened and checks it with lintian and appstreamcli).

# Manual pages and the changelog, compressed as Debian wants them: gzip -9n (no name, no time stamp).
set(pairfold_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pairfold)
set(pairfold_compressed)
function(pairfold_gzip source name)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set(pairfold_compressed ${pairfold_compressed} ${plain}.gz PARENT_SCOPE)
endfunction()

set(man_pages pairfold-convert.1)
if(PAIRFOLD_QT_WINDOW)
  list(APPEND man_pages Pairfold.1)
endif()
foreach(page ${man_pages})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
  pairfold_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page} ${page})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
pairfold_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG changelog)
add_custom_target(pairfold-docs ALL DEPENDS ${pairfold_compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${pairfold_doc_dir})

set(CPACK_PACKAGE_NAME pairfold)
set(CPACK_PACKAGE_VENDOR "The Pairfold developers")
set(CPACK_PACKAGE_CONTACT "The Pairfold developers <dev@pairfold.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "double-star catalogue to .sup catalogue converter")
# Lines of at most 80 columns, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
  "Pairfold reads a double-star catalogue kept as a fixed-column text file
and writes one comma-separated line per pair: its position, a magnitude
figure, its designations and a compact description of separation,
magnitudes, position angle and notes. A filter keeps only the pairs at least
a given separation apart whose two magnitudes are no fainter than two limits.
.
The package holds the window program Pairfold and the command-line program
pairfold-convert.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps declares the libraries the programs link; Qt's platform plugins are loaded at run
# time, so their package is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PAIRFOLD_QT_WINDOW)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

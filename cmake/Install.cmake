# What is installed besides the programs and the desktop files: the manual pages, compressed as
# Debian wants them (gzip -9n: no name, no time stamp). The Debian package (debian/, made by
# tools/make-package) installs the copyright and the changelogs itself.
set(pairfold_compressed)
set(man_pages pairfold-convert.1)
if(PAIRFOLD_QT_WINDOW)
  list(APPEND man_pages Pairfold.1)
endif()
foreach(page ${man_pages})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}
    COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/doc/${page}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
    COMMENT "Compressing ${page}")
  list(APPEND pairfold_compressed ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(pairfold-docs ALL DEPENDS ${pairfold_compressed})

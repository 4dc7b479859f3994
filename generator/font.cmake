# Normal.88, the banner font, is drawn as text (font/normal88.txt) and compiled by a
# small host tool into the 2048-byte file the generator reads from its own directory.
add_executable(make_font ${CMAKE_CURRENT_SOURCE_DIR}/font/make_font.cpp)
set(cordwain_font_source ${CMAKE_CURRENT_SOURCE_DIR}/font/normal88.txt)
# Beside the built programs, where the generator looks for it (its program directory).
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(cordwain_font ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Normal.88)
else()
  set(cordwain_font ${CMAKE_CURRENT_BINARY_DIR}/Normal.88)
endif()
add_custom_command(
  OUTPUT ${cordwain_font}
  COMMAND make_font ${cordwain_font_source} ${cordwain_font}
  DEPENDS make_font ${cordwain_font_source}
  COMMENT "Drawing the banner font Normal.88"
  VERBATIM)
add_custom_target(cordwain_font ALL DEPENDS ${cordwain_font})
add_dependencies(cordwain cordwain_font)
# Installed as data: the program looks for it beside itself first (the build tree), then
# in ../share/cordwain/ relative to its own directory.
install(FILES ${cordwain_font} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/cordwain)
if(CORDWAIN_TESTS)
  add_test(NAME InstalledFontIsFoundInShare
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/install_check.cmake)
endif()

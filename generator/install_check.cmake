# Installs the build into a scratch prefix and checks where the font went: into
# share/cordwain (data), not bin/ (programs only), and that the installed cordwain
# finds it there without a warning.  -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix>
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
if(NOT EXISTS "${PREFIX}/share/cordwain/Normal.88")
  message(FATAL_ERROR "Normal.88 is not in share/cordwain")
endif()
if(EXISTS "${PREFIX}/bin/Normal.88")
  message(FATAL_ERROR "Normal.88 was installed into bin/")
endif()
file(WRITE "${PREFIX}/answers.txt" "2\nC:\n0\n")
execute_process(COMMAND "${PREFIX}/bin/cordwain" INPUT_FILE "${PREFIX}/answers.txt"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR out MATCHES "WARNING")
  message(FATAL_ERROR "the installed cordwain did not find its font (exit ${rc}):\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")

# The demo: quillon run on the bundled sample control files into <build>/demo/, and the
# area lists it writes shown on the console; then cordwain run on the sample CD
# examples/cd with examples/cordwain-answers.txt, quillon on the FILEAREA.CTL it wrote,
# and everything written checked by the BBS's own compilers MECCA and SILT
# (cmake/DemoCordwain.cmake; BBS_TOOLS_DIR names their directory).
#   cmake --workflow --preset demo
if(TARGET quillon)
  set(demo_dir ${CMAKE_BINARY_DIR}/demo)
  set(demo_examples ${PROJECT_SOURCE_DIR}/examples)
  file(MAKE_DIRECTORY ${demo_dir})
  add_custom_target(demo
    COMMAND ${CMAKE_COMMAND} -E echo "== quillon filearea-3xx.ctl files.mec /A /S"
    COMMAND $<TARGET_FILE:quillon> ${demo_examples}/filearea-3xx.ctl files.mec /A /S
    COMMAND ${CMAKE_COMMAND} -E echo ""
    COMMAND ${CMAKE_COMMAND} -E echo "== ${demo_dir}/files.mec:"
    COMMAND ${CMAKE_COMMAND} -E cat files.mec
    COMMAND ${CMAKE_COMMAND} -E echo ""
    COMMAND ${CMAKE_COMMAND} -E echo "== quillon area-2xx.ctl mail.mec /MSG /A \"[yellow]%N:4 [white]%D\""
    COMMAND $<TARGET_FILE:quillon> ${demo_examples}/area-2xx.ctl mail.mec /MSG /A "[yellow]%N:4 [white]%D"
    COMMAND ${CMAKE_COMMAND} -E echo ""
    COMMAND ${CMAKE_COMMAND} -E echo "== ${demo_dir}/mail.mec:"
    COMMAND ${CMAKE_COMMAND} -E cat mail.mec
    COMMAND ${CMAKE_COMMAND} -E echo ""
    WORKING_DIRECTORY ${demo_dir}
    DEPENDS quillon
    USES_TERMINAL
    VERBATIM)
endif()

if(TARGET demo AND TARGET cordwain)
  set(demo_cordwain_command
    ${CMAKE_COMMAND} -DCORDWAIN=$<TARGET_FILE:cordwain> -DQUILLON=$<TARGET_FILE:quillon>
    -DEXAMPLES=${demo_examples} -DDEMO_DIR=${demo_dir} -DBBS_TOOLS=${BBS_TOOLS_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/DemoCordwain.cmake)
  # After quillon's own samples, so the console reads in that order.
  add_custom_command(TARGET demo POST_BUILD COMMAND ${demo_cordwain_command} VERBATIM)
  add_dependencies(demo cordwain cordwain_font)
  # The cordwain half alone: cmake --build <dir> --target demo_cordwain
  add_custom_target(demo_cordwain COMMAND ${demo_cordwain_command}
    DEPENDS cordwain cordwain_font quillon USES_TERMINAL VERBATIM)
endif()

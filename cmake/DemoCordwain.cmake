# The cordwain half of the demo, run as a script (cmake -P) so that the answers file can
# be given on standard input and the console transcript kept in a file:
#   cordwain on examples/cd (drive D:) with examples/cordwain-answers.txt, writing
#   E:\CDROM\ (drive E: is <build>/demo/cordwain), then quillon on the FILEAREA.CTL it
#   wrote, then where every output is.
# Variables: CORDWAIN, QUILLON (programs), EXAMPLES (the examples folder), DEMO_DIR.
set(drive_e ${DEMO_DIR}/cordwain)
set(out ${drive_e}/CDROM)
file(REMOVE_RECURSE ${drive_e})
file(MAKE_DIRECTORY ${drive_e})

message("== cordwain < ${EXAMPLES}/cordwain-answers.txt   (D: = ${EXAMPLES}/cd, E: = ${drive_e})")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DOS_DRIVE_D=${EXAMPLES}/cd DOS_DRIVE_E=${drive_e} TEMP=${drive_e}
          ${CORDWAIN}
  INPUT_FILE ${EXAMPLES}/cordwain-answers.txt
  OUTPUT_FILE ${drive_e}/console.txt
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cordwain ended with ${rc}; its console is in ${drive_e}/console.txt")
endif()
# The console holds the whole dialogue with its cursor sequences; the closing advice
# is the part worth showing here.
file(READ ${drive_e}/console.txt console)
string(FIND "${console}" "   Installation complete." at)
if(at GREATER -1)
  string(SUBSTRING "${console}" ${at} -1 advice)
  string(REPLACE "\r" "" advice "${advice}")
  string(ASCII 7 bell)
  string(REPLACE "${bell}" "" advice "${advice}")
  message("${advice}")
endif()

message("== quillon ${out}/FILEAREA.CTL ${out}/AREAS.MEC /A")
execute_process(COMMAND ${QUILLON} ${out}/FILEAREA.CTL ${out}/AREAS.MEC /A OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillon ended with ${rc}")
endif()

message("")
message("== the outputs:")
message("   ${drive_e}/console.txt   cordwain's console (dialogue, preview, progress, advice)")
file(GLOB outputs RELATIVE ${out} ${out}/*)
list(SORT outputs)
foreach(name IN LISTS outputs)
  file(SIZE ${out}/${name} size)
  if(name STREQUAL "AREAS.MEC")
    set(what "quillon's area list made from FILEAREA.CTL")
  elseif(name MATCHES "^([0-9]+)\\.BBS$")
    set(what "copied file list of area CD${CMAKE_MATCH_1}, size and date inserted")
  elseif(name STREQUAL "FILEAREA.CTL")
    set(what "the file areas, to include in MAX.CTL")
  elseif(name STREQUAL "FILELIST.TXT")
    set(what "every area's list under its block-letter box")
  elseif(name STREQUAL "FILELIST.SUM")
    set(what "one line per area with its file count, and the totals")
  elseif(name STREQUAL "QUILLON.MEC")
    set(what "cordwain's own area-list menu source, for MECCA")
  elseif(name STREQUAL "DIRS.BAD")
    set(what "the directories whose lists were built or missing")
  else()
    set(what "")
  endif()
  message("   ${out}/${name}  (${size} bytes)  ${what}")
endforeach()
message("   FILELIST.TXT is code page 437: iconv -f CP437 -t UTF-8 ${out}/FILELIST.TXT")

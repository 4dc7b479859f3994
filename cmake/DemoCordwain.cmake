# The cordwain half of the demo, run as a script (cmake -P) so that the answers file can
# be given on standard input and the console transcript kept in a file:
#   cordwain on examples/cd (drive D:) with examples/cordwain-answers.txt, writing
#   E:\CDROM\ (drive E: is <build>/demo/cordwain), then quillon on the FILEAREA.CTL it
#   wrote (guarded with /A, and plain), then where every output is, then the check of
#   everything the demo wrote by the BBS's own compilers.
# Variables: CORDWAIN, QUILLON (programs), EXAMPLES (the examples folder), DEMO_DIR,
# BBS_TOOLS (the directory of check-bbs-outputs, MECCA and SILT).
set(drive_e ${DEMO_DIR}/cordwain)
set(out ${drive_e}/CDROM)
file(REMOVE_RECURSE ${drive_e})
file(MAKE_DIRECTORY ${drive_e})

# Runs cordwain on the sample's answers with drive D: at `drive_d` and drive E: (and
# TEMP) at `drive_e`; its console goes to console.txt there, and a failure stops the demo.
function(run_cordwain drive_d drive_e)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOS_DRIVE_D=${drive_d} DOS_DRIVE_E=${drive_e} TEMP=${drive_e} ${CORDWAIN}
    INPUT_FILE ${EXAMPLES}/cordwain-answers.txt
    OUTPUT_FILE ${drive_e}/console.txt
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cordwain on ${drive_d} ended with ${rc}; its console is in ${drive_e}/console.txt")
  endif()
endfunction()

message("== cordwain < ${EXAMPLES}/cordwain-answers.txt   (D: = ${EXAMPLES}/cd, E: = ${drive_e})")
run_cordwain(${EXAMPLES}/cd ${drive_e})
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

# The same CD as an image file (examples/cd.iso, made by examples/make-cd-image.sh):
# drive D: is the image's file system, read without mounting it. The image holds its
# files with the volume's date, so the tree it is compared with is a copy of
# examples/cd with that date on every file; every output must be the same bytes.
set(image_run ${DEMO_DIR}/cordwain-image)
set(dated_cd ${DEMO_DIR}/cd-dated)
file(REMOVE_RECURSE ${image_run} ${image_run}-tree ${dated_cd})
file(MAKE_DIRECTORY ${image_run} ${image_run}-tree)
file(COPY ${EXAMPLES}/cd/ DESTINATION ${dated_cd})
file(GLOB_RECURSE dated_files LIST_DIRECTORIES true ${dated_cd}/*)
execute_process(COMMAND touch -h -d @852076800 ${dated_cd} ${dated_files} RESULT_VARIABLE rc)
message("== cordwain on the image   (D: = ${EXAMPLES}/cd.iso, E: = ${image_run})")
run_cordwain(${EXAMPLES}/cd.iso ${image_run})
run_cordwain(${dated_cd} ${image_run}-tree)
file(GLOB_RECURSE image_outputs RELATIVE ${image_run} ${image_run}/*)
file(GLOB_RECURSE tree_outputs RELATIVE ${image_run}-tree ${image_run}-tree/*)
if(NOT image_outputs STREQUAL tree_outputs)
  message(FATAL_ERROR "cordwain wrote other files on the image (${image_outputs}) than on its tree (${tree_outputs})")
endif()
foreach(name IN LISTS image_outputs)
  file(SHA256 ${image_run}/${name} a)
  file(SHA256 ${image_run}-tree/${name} b)
  # The console's last line ends with the time the run took, which is the clock's.
  if(name STREQUAL "console.txt")
    file(READ ${image_run}/${name} a)
    file(READ ${image_run}-tree/${name} b)
    string(REGEX REPLACE "[0-9]+\\.[0-9] seconds\\." "" a "${a}")
    string(REGEX REPLACE "[0-9]+\\.[0-9] seconds\\." "" b "${b}")
  endif()
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "cordwain's ${name} on the image differs from the run on its tree")
  endif()
endforeach()
list(LENGTH image_outputs count)
message("   the ${count} files written on the image are the bytes written on its tree")
message("")

foreach(list IN ITEMS "AREAS.MEC;/A" "ALLAREAS.MEC")
  list(POP_FRONT list name)
  message("== quillon ${out}/FILEAREA.CTL ${out}/${name} ${list}")
  execute_process(COMMAND ${QUILLON} ${out}/FILEAREA.CTL ${out}/${name} ${list} OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quillon ended with ${rc}")
  endif()
endforeach()

message("")
message("== the outputs:")
message("   ${drive_e}/console.txt   cordwain's console (dialogue, preview, progress, advice)")
file(GLOB outputs RELATIVE ${out} ${out}/*)
list(SORT outputs)
foreach(name IN LISTS outputs)
  file(SIZE ${out}/${name} size)
  if(name STREQUAL "AREAS.MEC")
    set(what "quillon's area list made from FILEAREA.CTL, each line guarded by its ACS")
  elseif(name STREQUAL "ALLAREAS.MEC")
    set(what "quillon's area list made from FILEAREA.CTL, unguarded")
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
  elseif(name STREQUAL "CORDWAIN.OUT")
    set(what "the names of the files this run wrote, for the next run's clean-up")
  else()
    set(what "")
  endif()
  message("   ${out}/${name}  (${size} bytes)  ${what}")
endforeach()
message("   FILELIST.TXT is code page 437: iconv -f CP437 -t UTF-8 ${out}/FILELIST.TXT")

# The BBS's own compilers take what the demo wrote: every .MEC in MECCA (cordwain's
# QUILLON.MEC and quillon's area lists), every 3.xx control file in SILT with all its
# areas (cordwain's FILEAREA.CTL and the bundled sample quillon read). They are copied
# into one directory by name. A 2.xx run's gateway menu <group>.MEC would never be among
# them: its [clear_stacked Menu_CMD Area_Change] is a Maximus 2.xx menu command, which
# MECCA 3.03 reports as invalid (the demo's answers are for 3.xx anyway).
set(checker ${BBS_TOOLS}/check-bbs-outputs)
find_program(python3 python3)
message("")
if(NOT BBS_TOOLS OR NOT EXISTS "${checker}")
  # Unfound, the directory reads BBS_TOOLS_DIR-NOTFOUND, which is no place to name.
  if(BBS_TOOLS)
    set(where "in ${BBS_TOOLS}")
  else()
    set(where "found")
  endif()
  message("== not checked by MECCA and SILT: check-bbs-outputs is not ${where} "
          "(BBS_TOOLS_DIR, the CMake cache variable or the environment's, names its directory; "
          "else ../shared/bbs-tools beside the source tree)")
elseif(NOT python3)
  message("== not checked by MECCA and SILT: check-bbs-outputs needs python3, not found")
else()
  set(check_dir ${DEMO_DIR}/bbs-check)
  file(REMOVE_RECURSE ${check_dir})
  file(MAKE_DIRECTORY ${check_dir})
  foreach(file IN ITEMS ${out}/FILEAREA.CTL ${out}/QUILLON.MEC ${out}/AREAS.MEC ${out}/ALLAREAS.MEC
                        ${DEMO_DIR}/files.mec ${DEMO_DIR}/mail.mec ${EXAMPLES}/filearea-3xx.ctl)
    file(COPY ${file} DESTINATION ${check_dir})
  endforeach()
  message("== ${checker} ${check_dir}")
  execute_process(COMMAND ${checker} ${check_dir} OUTPUT_VARIABLE report ERROR_VARIABLE report
                  RESULT_VARIABLE rc)
  message("${report}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "MECCA or SILT rejected what the demo wrote (above)")
  endif()
endif()

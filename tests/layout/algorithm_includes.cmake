# Checks how the algorithm directories include each other: each plug-in's
# directory under zoq-algorithms/src/satisfiability/ includes its own headers
# and the walk core's (walk/), never another plug-in's, and the walk core
# includes none of them.  A change to the walk then lands in walk/, where
# every plug-in sees it, and one plug-in's files can change without touching
# another's.
#   -DALGORITHMS_DIR=<zoq-algorithms/src/satisfiability>
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${ALGORITHMS_DIR}")
  message(FATAL_ERROR "ALGORITHMS_DIR is not a directory: '${ALGORITHMS_DIR}'")
endif()
set(core walk)
file(GLOB entries LIST_DIRECTORIES true "${ALGORITHMS_DIR}/*")
set(directories)
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}")
    get_filename_component(name "${entry}" NAME)
    list(APPEND directories ${name})
  endif()
endforeach()
if(NOT core IN_LIST directories)
  message(FATAL_ERROR "no walk core at ${ALGORITHMS_DIR}/${core}")
endif()

set(faults)
set(files_checked 0)
foreach(directory ${directories})
  file(GLOB_RECURSE sources "${ALGORITHMS_DIR}/${directory}/*.h" "${ALGORITHMS_DIR}/${directory}/*.cpp")
  foreach(source ${sources})
    math(EXPR files_checked "${files_checked} + 1")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]satisfiability/[^/\">]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]satisfiability/([^/\">]+)/.*$" "\\1"
             included "${line}")
      # Its own directory's headers and the core's; for the core, only its
      # own.
      if(NOT included IN_LIST directories OR included STREQUAL directory OR
         included STREQUAL core)
        continue()
      endif()
      file(RELATIVE_PATH shown "${ALGORITHMS_DIR}" "${source}")
      list(APPEND faults "  ${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(files_checked EQUAL 0)
  message(FATAL_ERROR "no sources under ${ALGORITHMS_DIR}")
endif()
if(faults)
  list(REMOVE_DUPLICATES faults)
  string(REPLACE ";" "\n" listed "${faults}")
  message(FATAL_ERROR "an algorithm includes another's sources, not only its own and walk/:\n${listed}")
endif()

# Runs the player and checks its run: the exit status (STATUS, default 0) and the expected lines,
# each found after the one before it in the output (standard output, then standard error), no
# memory freed through an allocator that does not own it, and no thread's temporary memory freed by
# another thread.
# Arguments (-D): PLAYER, PLAYER_ARGS and EXPECT, lists separated by
# "|" (so that the expected texts may hold semicolons); "\n" in an expected text is a line break.
# Optional: APP_SOURCE, APP_COPY and APP_REMOVE prepare an application folder first: APP_SOURCE is
# copied to APP_COPY and the file APP_REMOVE (relative to the copy) is deleted from it. PROBE and
# PROBE_FILE run a checker over a file the player wrote (a snapshot) once the run has passed;
# PROBE_COLOURS ("|"-separated) names the colours the checker must find. PROBE_RUNS ("|"-separated)
# runs the checker once per entry, each entry its arguments separated by spaces (a file, then its
# checks).
if(DEFINED APP_COPY)
  file(REMOVE_RECURSE "${APP_COPY}")
  file(COPY "${APP_SOURCE}/" DESTINATION "${APP_COPY}")
  file(REMOVE "${APP_COPY}/${APP_REMOVE}")
endif()
string(REPLACE "|" ";" player_args "${PLAYER_ARGS}")
string(REPLACE "|" ";" expected "${EXPECT}")
string(REPLACE "\\n" "\n" expected "${expected}")
execute_process(COMMAND "${PLAYER}" ${player_args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                TIMEOUT 100)
message("${out}${err}")
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "the player ended with '${status}' instead of ${STATUS}")
endif()
set(rest "${out}${err}")
# A block freed through an allocator that never made it is a memory fault wherever it happens,
# start-up and shutdown included.
string(FIND "${rest}" "no allocator owns" unowned)
if(NOT unowned EQUAL -1)
  message(FATAL_ERROR "the player freed memory that no allocator owns")
endif()
# A temporary block freed by another thread is left alone (a leak every frame): render-loop objects
# the render thread releases last must come from the thread-safe temporary memory.
string(FIND "${rest}" "TempAlloc block was freed on a thread other" crossThread)
if(NOT crossThread EQUAL -1)
  message(FATAL_ERROR "the player freed a thread's temporary memory on another thread")
endif()
foreach(line IN LISTS expected)
  string(FIND "${rest}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing (in this order): '${line}'")
  endif()
  string(LENGTH "${line}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
endforeach()
if(DEFINED PROBE AND DEFINED PROBE_FILE)
  set(probe_colours "")
  if(DEFINED PROBE_COLOURS)
    string(REPLACE "|" ";" probe_colours "${PROBE_COLOURS}")
  endif()
  execute_process(COMMAND "${PROBE}" "${PROBE_FILE}" ${probe_colours} OUTPUT_VARIABLE probe_out ERROR_VARIABLE probe_err RESULT_VARIABLE probe_status)
  message("${probe_out}${probe_err}")
  if(NOT probe_status EQUAL 0)
    message(FATAL_ERROR "the check of ${PROBE_FILE} failed")
  endif()
endif()
if(DEFINED PROBE_RUNS)
  string(REPLACE "|" ";" probe_runs "${PROBE_RUNS}")
  foreach(run IN LISTS probe_runs)
    separate_arguments(probe_args UNIX_COMMAND "${run}")
    execute_process(COMMAND "${PROBE}" ${probe_args} OUTPUT_VARIABLE probe_out ERROR_VARIABLE probe_err RESULT_VARIABLE probe_status)
    message("${probe_out}${probe_err}")
    if(NOT probe_status EQUAL 0)
      message(FATAL_ERROR "the check '${run}' failed")
    endif()
  endforeach()
endif()

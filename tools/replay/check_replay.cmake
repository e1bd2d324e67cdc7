# Checks varnock-replay: cmake -DTOOL=path -DMODE=trace|twice|roundtrip|frames|language|bad
#   [-DSCRIPT=file -DEXPECTED=file -DSCORES=file] [-DWORK=folder] -P check_replay.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT TOOL OR NOT MODE)
  message(FATAL_ERROR "TOOL and MODE must be set")
endif()

# A fixture's score file, when it has one, stands in for the delivered one.
set(scores)
if(SCORES)
  set(scores --scores ${SCORES})
endif()

function(run_replay script out_var)
  execute_process(COMMAND ${TOOL} ${script} ${scores} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "varnock-replay ${script}: status ${status}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# Names the first line where two traces part.
function(report_difference name expected actual)
  string(REPLACE "\n" ";" expected_lines "${expected}")
  string(REPLACE "\n" ";" actual_lines "${actual}")
  list(LENGTH expected_lines expected_count)
  list(LENGTH actual_lines actual_count)
  set(line 0)
  while(line LESS expected_count AND line LESS actual_count)
    list(GET expected_lines ${line} e)
    list(GET actual_lines ${line} a)
    if(NOT e STREQUAL a)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  math(EXPR shown "${line} + 1")
  set(e "(nothing)")
  set(a "(nothing)")
  if(line LESS expected_count)
    list(GET expected_lines ${line} e)
  endif()
  if(line LESS actual_count)
    list(GET actual_lines ${line} a)
  endif()
  message(FATAL_ERROR "${name}: the traces part at line ${shown}\nexpected: ${e}\nactual:   ${a}")
endfunction()

if(MODE STREQUAL "trace")
  run_replay(${SCRIPT} actual)
  file(READ ${EXPECTED} expected)
  if(NOT actual STREQUAL expected)
    get_filename_component(name ${EXPECTED} NAME)
    file(WRITE ${WORK}/${name}.actual "${actual}")
    report_difference("${SCRIPT} (whole output in ${WORK}/${name}.actual)" "${expected}" "${actual}")
  endif()
elseif(MODE STREQUAL "twice")
  run_replay(${SCRIPT} first)
  run_replay(${SCRIPT} second)
  if(NOT first STREQUAL second)
    report_difference("two runs of ${SCRIPT}" "${first}" "${second}")
  endif()
elseif(MODE STREQUAL "roundtrip")
  # The program's own recording of a replayed session replays to the same trace.
  set(recording ${WORK}/roundtrip.script)
  file(REMOVE ${recording})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VARNOCK_RECORD=${recording} ${TOOL} ${SCRIPT} ${scores}
                  RESULT_VARIABLE status OUTPUT_VARIABLE first ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${recording})
    message(FATAL_ERROR "recording a replay of ${SCRIPT}: status ${status}\n${err}")
  endif()
  run_replay(${recording} second)
  if(NOT first STREQUAL second)
    report_difference("the recording of ${SCRIPT}" "${first}" "${second}")
  endif()
elseif(MODE STREQUAL "language")
  # A session played in English replays in English: the same trace with
  # other pictures, and a recording of that replay is an English one too.
  file(READ ${SCRIPT} text)
  string(REGEX REPLACE "(varnock-input 1 [^\n]*)" "\\1 language=en" text "${text}")
  set(english ${WORK}/english.script)
  file(WRITE ${english} "${text}")
  run_replay(${SCRIPT} japanese --digests)
  set(recording ${WORK}/english-again.script)
  file(REMOVE ${recording})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VARNOCK_RECORD=${recording} ${TOOL} ${english} ${scores} --digests
                  RESULT_VARIABLE status OUTPUT_VARIABLE in_english ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "varnock-replay ${english}: status ${status}\n${err}")
  endif()
  foreach(edition japanese in_english)
    string(REGEX REPLACE "[0-9]+ frame [0-9a-f]+\n" "" ${edition}_lines "${${edition}}")
    string(REGEX MATCHALL "[0-9]+ frame [0-9a-f]+\n" ${edition}_frames "${${edition}}")
  endforeach()
  if(NOT japanese_lines STREQUAL in_english_lines)
    report_difference("${SCRIPT} in English" "${japanese_lines}" "${in_english_lines}")
  endif()
  list(LENGTH japanese_frames count)
  list(LENGTH in_english_frames english_count)
  set(same 0)
  if(count GREATER 0 AND count EQUAL english_count)
    math(EXPR last "${count} - 1")
    foreach(at RANGE ${last})
      list(GET japanese_frames ${at} a)
      list(GET in_english_frames ${at} b)
      if(a STREQUAL b)
        math(EXPR same "${same} + 1")
      endif()
    endforeach()
  endif()
  if(NOT count EQUAL english_count OR count EQUAL 0 OR same EQUAL count)
    message(FATAL_ERROR "${SCRIPT} in English: ${same} of ${count} frames (${english_count} in English) are the Japanese ones")
  endif()
  file(STRINGS ${recording} header REGEX "^varnock-input ")
  if(NOT header MATCHES " language=en$")
    message(FATAL_ERROR "the recording of an English replay says: ${header}")
  endif()
elseif(MODE STREQUAL "bad")
  set(header "varnock-input 1 start=1000 frame=16 seed=1200\n")
  set(good "1300 x=5 y=6 buttons=0 keys=-\n")
  # name | script text | what the error line must say
  set(cases
    "empty|#only a comment\n|no header line"
    "not a header|1300 x=1 y=2 buttons=0 keys=-\n|not a header"
    "version|varnock-input 2 start=1 frame=16\n|version"
    "header field|varnock-input 1 start=1 frame=16 speed=2\n|unknown header field 'speed'"
    "no frame|varnock-input 1 start=1\n|no frame"
    "frame zero|varnock-input 1 start=1 frame=0\n|frame '0'"
    "huge start|varnock-input 1 start=4294967296 frame=16\n|start '4294967296'"
    "seed before start|varnock-input 1 start=5000 frame=16 seed=4000\n|seed tick lies before"
    "language twice|varnock-input 1 start=1 frame=16 language=en language=en\n|language given twice"
    "language code|varnock-input 1 start=1 frame=16 language=en_US\n|language 'en_US' is not a language code"
    "no such language|varnock-input 1 start=1 frame=16 language=xx\n${good}|does not have (xx)"
    "no newline|${header}1300 x=5 y=6 buttons=0 keys=|does not end with a newline"
    "tick alone|${header}1300\n|truncated line"
    "missing field|${header}1300 x=5 y=6 buttons=0\n|truncated line"
    "unknown field|${header}1300 x=5 y=6 buttons=0 keys=- wheel=3\n|unknown field 'wheel'"
    "bare word|${header}1300 x=5 y=6 buttons=0 keys=- pressed\n|unknown field 'pressed'"
    "field twice|${header}1300 x=5 x=6 buttons=0 keys=-\n|x given twice"
    "backwards|${header}${good}1299 x=5 y=6 buttons=1 keys=-\n|tick 1299 goes backwards"
    "before start|${header}999 x=5 y=6 buttons=1 keys=-\n|lies before the start tick"
    "huge tick|${header}99999999999999999999 x=5 y=6 buttons=1 keys=-\n|is not a tick"
    "huge x|${header}1300 x=1000001 y=6 buttons=0 keys=-\n|x '1000001'"
    "negative y|${header}1300 x=5 y=-99999999999 buttons=0 keys=-\n|y '-99999999999'"
    "buttons|${header}1300 x=5 y=6 buttons=8 keys=-\n|buttons '8'"
    "key zero|${header}1300 x=5 y=6 buttons=0 keys=0\n|key '0'"
    "key 256|${header}1300 x=5 y=6 buttons=0 keys=44,256\n|key '256'"
    "key twice|${header}1300 x=5 y=6 buttons=0 keys=44,44\n|key 44 listed twice"
    "empty key|${header}1300 x=5 y=6 buttons=0 keys=44,\n|key ''"
    "hex|${header}0x10 x=5 y=6 buttons=0 keys=-\n|is not a tick"
    "after end|${header}1300 end\n${good}|after the end line")
  set(failures 0)
  set(index 0)
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    list(GET parts 2 expected)
    string(REPLACE "\\n" "\n" text "${text}")
    math(EXPR index "${index} + 1")
    set(file ${WORK}/bad-${index}.script)
    file(WRITE ${file} "${text}")
    execute_process(COMMAND ${TOOL} ${file} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${err}" "${expected}" found)
    if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR found EQUAL -1 OR
       NOT err MATCHES "^varnock-replay: [^\n]+\n$")
      message(SEND_ERROR "${name}: status ${status} (2 expected)\nstdout: ${out}\nstderr: ${err}\nexpected the error to say: ${expected}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  # Arguments.
  foreach(arguments "" "--frames" "${WORK}/bad-1.script --frames 0" "${WORK}/bad-1.script --frames x"
                    "${WORK}/bad-1.script --frames 1e3" "a b" "--speed 2")
    separate_arguments(list UNIX_COMMAND "${arguments}")
    execute_process(COMMAND ${TOOL} ${list} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 2 OR NOT err MATCHES "^usage: varnock-replay [^\n]*\n$")
      message(SEND_ERROR "arguments '${arguments}': status ${status}\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  execute_process(COMMAND ${TOOL} ${WORK}/no-such.script RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "^varnock-replay: cannot read [^\n]+\n$")
    message(SEND_ERROR "missing script: status ${status}\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  file(WRITE ${WORK}/good.script "varnock-input 1 start=1 frame=16\n1 end\n")
  execute_process(COMMAND ${TOOL} ${WORK}/good.script --scores ${WORK}/no-such.dat
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^varnock-replay: cannot copy [^\n]+\n$")
    message(SEND_ERROR "missing score file: status ${status}\n${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(failures GREATER 0)
    message(FATAL_ERROR "${failures} bad-script check(s) failed")
  endif()
elseif(MODE STREQUAL "frames")
  # --frames N: N frames traced, then the program closes as by its close box.
  execute_process(COMMAND ${TOOL} ${SCRIPT} --frames 40 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "(^|\n)[0-9]+ (loading|title|game|table)" frames "${out}")
  list(LENGTH frames count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 40 OR NOT out MATCHES "\nexit 0\n$")
    message(FATAL_ERROR "--frames 40: status ${status}, ${count} frames\n${out}${err}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

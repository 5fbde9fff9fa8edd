# Runs movieframes on the sample movie (three frames of 160 x 120 pixels)
# with --scale 2 and checks that each PNG file is there with 320 x 240
# pixels in its header, and that bad arguments and a damaged movie fail
# with a message.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SAMPLE} ${WORK}/sample.pmv RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the sample movie was not written (${status})")
endif()
execute_process(COMMAND ${TOOL} ${WORK}/sample.pmv ${WORK}/frames --scale 2
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "movieframes failed (${status}): ${out}${err}")
endif()

# The width and height of a PNG file: the first two words of its header chunk.
function(png_size path width height)
  file(READ ${path} signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${path} is not a PNG file")
  endif()
  file(READ ${path} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 w)
  string(SUBSTRING ${header} 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(${width} ${w} PARENT_SCOPE)
  set(${height} ${h} PARENT_SCOPE)
endfunction()

foreach(frame 0001 0002 0003)
  set(path ${WORK}/frames/frame-${frame}.png)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing")
  endif()
  png_size(${path} w h)
  if(NOT w EQUAL 320 OR NOT h EQUAL 240)
    message(FATAL_ERROR "${path} is ${w} x ${h}, not 320 x 240")
  endif()
endforeach()
if(EXISTS ${WORK}/frames/frame-0004.png)
  message(FATAL_ERROR "a fourth frame was written for a movie of three")
endif()

# --frames overrides the movie's count.
execute_process(COMMAND ${TOOL} ${WORK}/sample.pmv ${WORK}/five --frames 5 RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/five/frame-0005.png)
  message(FATAL_ERROR "--frames 5 did not give five frames (${status})")
endif()
png_size(${WORK}/five/frame-0005.png w h)
if(NOT w EQUAL 160 OR NOT h EQUAL 120)
  message(FATAL_ERROR "an unscaled frame is ${w} x ${h}, not 160 x 120")
endif()

# Failures: each exits non-zero and says why. A case is its name, its
# arguments (^ between them) and a text the message holds.
file(WRITE ${WORK}/not-a-movie.pmv "this is text, not a movie")
# A movie signature and version, then a frame header cut short.
string(ASCII 8 version)
file(WRITE ${WORK}/cut-short.pmv "PMV${version}AAAAAAAA")
set(cases
  "missing|${WORK}/missing.pmv^${WORK}/out|cannot open"
  "not-a-movie|${WORK}/not-a-movie.pmv^${WORK}/out|not a movie"
  "cut-short|${WORK}/cut-short.pmv^${WORK}/out|header is damaged"
  "zero-scale|${WORK}/sample.pmv^${WORK}/out^--scale^0|--scale takes"
  "negative-scale|${WORK}/sample.pmv^${WORK}/out^--scale^-2|--scale takes"
  "bad-frames|${WORK}/sample.pmv^${WORK}/out^--frames^two|--frames takes"
  "no-value|${WORK}/sample.pmv^${WORK}/out^--frames|needs a value"
  "unknown-option|${WORK}/sample.pmv^${WORK}/out^--fast|unknown option"
  "no-outdir|${WORK}/sample.pmv|no output directory"
  "outdir-is-a-file|${WORK}/sample.pmv^${WORK}/not-a-movie.pmv|is not a directory")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  string(REPLACE "^" ";" parts "${parts}")
  list(GET parts 0 name)
  list(GET parts -1 expected)
  list(REMOVE_AT parts 0 -1)
  execute_process(COMMAND ${TOOL} ${parts} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(FATAL_ERROR "${name}: movieframes succeeded")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${name}: the message '${err}' does not say '${expected}'")
  endif()
endforeach()

# Packs the Windows programs for a sysop: the .exe files (stripped), the manual pages as text,
# the licence and the Windows examples with their readme, text files with CR LF line ends.
# Run by the windows_zip target of windows.cmake:
#   cmake -DSOURCE=... -DOUT=... -DSTAGE=... -DPROGRAMS="a.exe|b.exe" -DSTRIP=... -DGROFF=...
#         -P windows_zip.cmake
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  file(COPY_FILE ${program} ${STAGE}/${name})
  if(STRIP)
    execute_process(COMMAND ${STRIP} ${STAGE}/${name} RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "could not strip ${name}")
    endif()
  endif()
endforeach()

# A text file as Windows' own editors expect it.
function(text_file from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

foreach(page mailpal palsetup)
  if(GROFF)
    # Plain text: no overstrikes or escape sequences for bold and underline.
    execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rLL=78n ${SOURCE}/man/${page}.1
                    OUTPUT_FILE ${STAGE}/${page}.raw RESULT_VARIABLE rendered ERROR_QUIET)
    if(NOT rendered EQUAL 0)
      message(FATAL_ERROR "groff could not render ${page}.1")
    endif()
    text_file(${STAGE}/${page}.raw ${STAGE}/${page}.txt)
    file(REMOVE ${STAGE}/${page}.raw)
  else()
    text_file(${SOURCE}/man/${page}.1 ${STAGE}/${page}.1.txt)
  endif()
endforeach()

text_file(${SOURCE}/LICENSE ${STAGE}/LICENSE.txt)
file(GLOB examples ${SOURCE}/examples/windows/*)
foreach(example ${examples})
  get_filename_component(name ${example} NAME)
  text_file(${example} ${STAGE}/${name})
endforeach()

get_filename_component(top ${STAGE} NAME)
get_filename_component(parent ${STAGE} DIRECTORY)
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip ${top}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "could not write ${OUT}")
endif()

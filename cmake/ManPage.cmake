# Writes a command's manual page from its own `--help` and `--version`, so the usage text
# stays in one place. Run as a script:
#   cmake -DPROGRAM=<binary> -DNAME=<name> -DSUMMARY=<one line> -DOUTPUT=<file.1> -P ManPage.cmake
# The help's first paragraph (up to the first empty line) is the synopsis, printed as it
# is; the paragraphs after it are the description.

foreach(required PROGRAM NAME SUMMARY OUTPUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "ManPage.cmake: ${required} is not set")
    endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE help_status)
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version RESULT_VARIABLE version_status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT help_status EQUAL 0 OR NOT version_status EQUAL 0 OR help STREQUAL "" OR version STREQUAL "")
    message(FATAL_ERROR "ManPage.cmake: ${PROGRAM} --help / --version failed")
endif()

# Roff reads a backslash as an escape, '-' as a hyphen and a leading '.' or '\'' as a request.
function(roff_escape out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(FIND "${help}" "\n\n" split)
if(split EQUAL -1)
    message(FATAL_ERROR "ManPage.cmake: the help has no paragraph after its usage")
endif()
string(SUBSTRING "${help}" 0 ${split} synopsis)
math(EXPR rest_start "${split} + 2")
string(SUBSTRING "${help}" ${rest_start} -1 description)
string(STRIP "${description}" description)
# The synopsis without its "usage: " prefix, keeping the alignment of the lines under it.
string(REGEX REPLACE "^usage: " "" synopsis "${synopsis}")
string(REGEX REPLACE "\n       " "\n" synopsis "${synopsis}")

roff_escape(synopsis "${synopsis}")
roff_escape(description "${description}")
# One roff paragraph per help paragraph.
string(REPLACE "\n\n" "\n.PP\n" description "${description}")
roff_escape(summary "${SUMMARY}")
string(TOUPPER "${NAME}" upper_name)

file(WRITE "${OUTPUT}"
".TH \"${upper_name}\" 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.nf
${synopsis}
.fi
.SH DESCRIPTION
${description}
")

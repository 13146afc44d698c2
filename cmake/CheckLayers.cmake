# SPDX-License-Identifier: GPL-3.0-or-later
# Fails the build when a source file includes a folder its layer may not depend on, so that the
# direction of the dependencies is kept by the build rather than by review.
#
# Run as: cmake -DSOURCE_DIR=<src> -DSTAMP=<file> -P CheckLayers.cmake
#
# Each rule: a folder under src/, then the include prefixes its files may not use.
set(rules
    "platform|results/,session/,board/,settings/,web/,fetch/"
    "results|session/,board/,settings/,web/,fetch/"
    "fetch|session/,board/,settings/,web/"
    "board/logic|session/,settings/,board/ui/,web/,fetch/"
    "session|board/ui/,settings/,web/,fetch/"
    "settings/logic|board/ui/,settings/ui/,web/,fetch/"
    "board/ui|settings/ui/,web/"
    "settings/ui|web/")

set(broken "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    string(REPLACE "," ";" parts "${parts}")
    list(GET parts 0 folder)
    list(SUBLIST parts 1 -1 forbidden)
    file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" path "${line}")
            foreach(prefix IN LISTS forbidden)
                string(FIND "${path}" "${prefix}" at)
                if(at EQUAL 0)
                    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                    string(APPEND broken "  ${shown} includes ${path}: ${folder}/ may not depend on ${prefix}\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(broken)
    message(FATAL_ERROR "Layer rule broken:\n${broken}")
endif()
file(TOUCH "${STAMP}")

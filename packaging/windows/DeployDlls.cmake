# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.22)
# Copies beside the program every library it and its plugins load that is found in the given
# folders (the toolkit's, the compiler's runtime), following each one's own imports in turn.
# Libraries found in none of them are the system's own and stay out.
#
# Run as: cmake -DOBJDUMP=<tool> -DDESTINATION=<folder> -DBINARIES=<a;b> -DSEARCH=<c;d>
#         -P DeployDlls.cmake
set(pending ${BINARIES})
set(seen "")
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Cannot read the imports of ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
    foreach(entry IN LISTS names)
        string(REGEX REPLACE "DLL Name: " "" name "${entry}")
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        foreach(folder IN LISTS SEARCH)
            if(EXISTS ${folder}/${name})
                file(COPY ${folder}/${name} DESTINATION ${DESTINATION})
                list(APPEND pending ${folder}/${name})
                break()
            endif()
        endforeach()
    endforeach()
endwhile()

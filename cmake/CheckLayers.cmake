# SPDX-License-Identifier: GPL-3.0-or-later
# Fails the build when a source file includes a folder its layer may not depend on, or a header
# of a Qt module its layer may not use, so that the direction of the dependencies is kept by the
# build rather than by review.
#
# Run as: cmake -DSOURCE_DIR=<src> [-DQT_INCLUDE_ROOT=<dir holding QtCore/>] -DSTAMP=<file>
#               -P CheckLayers.cmake
#
# Each layer: a folder under src/ (its subfolders with it), the folders its files may include,
# and the Qt modules they may use. An include is taken as the compiler takes it: a quoted path
# beside the including file first (so "../x/Y.h" is x/Y.h), then from src/. A Qt header is known
# by its module however it is spelled: <QtWidgets/QWidget>, <QtWidgets> or <QWidget>.
cmake_minimum_required(VERSION 3.22)
set(layers
    "platform|platform|QtCore"
    "results|results,platform|QtCore"
    "fetch|fetch,results,platform|QtCore,QtNetwork"
    "board/logic|board/logic,results,platform|QtCore"
    "session|session,board/logic,results,platform|QtCore"
    "settings/logic|settings/logic,session,board/logic,results,platform|QtCore"
    "board/ui|board/ui,session,board/logic,results,platform|*"
    "settings/ui|settings/ui,board/ui,settings/logic,session,board/logic,results,fetch,platform|*"
    "web|web,settings/ui,board/ui,settings/logic,session,board/logic,results,fetch,platform|*")

# The layer folder `path` (relative to src/) lies in, or "" for none.
function(layer_of path out)
    set(found "")
    foreach(layer IN LISTS layers)
        string(REPLACE "|" ";" parts "${layer}")
        list(GET parts 0 folder)
        string(FIND "${path}" "${folder}/" at)
        string(LENGTH "${folder}" length)
        string(LENGTH "${found}" foundLength)
        if(at EQUAL 0 AND length GREATER foundLength)
            set(found "${folder}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The Qt module a header belongs to: the folder of its spelling, or the module folder under
# QT_INCLUDE_ROOT that holds it (QtCore first); "" when it is no Qt header.
function(qt_module_of header out)
    set(module "")
    if(header MATCHES "^(Qt[A-Za-z]+)/")
        set(module "${CMAKE_MATCH_1}")
    elseif(header MATCHES "^Q[A-Za-z0-9]+$" AND QT_INCLUDE_ROOT)
        # <QWidget>, or a module's own header (<QtWidgets>, and QtCore's <QtGlobal>).
        if(EXISTS "${QT_INCLUDE_ROOT}/QtCore/${header}")
            set(module "QtCore")
        else()
            file(GLOB holders LIST_DIRECTORIES false "${QT_INCLUDE_ROOT}/Qt*/${header}")
            if(holders)
                list(GET holders 0 holder)
                get_filename_component(holderDir "${holder}" DIRECTORY)
                get_filename_component(module "${holderDir}" NAME)
            endif()
        endif()
    endif()
    set(${out} "${module}" PARENT_SCOPE)
endfunction()

set(broken "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    layer_of("${shown}" layer)
    if(NOT layer)
        continue()
    endif()
    foreach(entry IN LISTS layers)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 folder)
        if(folder STREQUAL layer)
            list(GET parts 1 allowedFolders)
            list(GET parts 2 allowedModules)
            string(REPLACE "," ";" allowedFolders "${allowedFolders}")
            string(REPLACE "," ";" allowedModules "${allowedModules}")
        endif()
    endforeach()
    get_filename_component(fileDir "${file}" DIRECTORY)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1;\\2" parsed
               "${line}")
        list(GET parsed 0 quote)
        list(GET parsed 1 path)
        # Where the include leads inside src/, if anywhere.
        set(target "")
        if(quote STREQUAL "\"" AND EXISTS "${fileDir}/${path}")
            get_filename_component(target "${fileDir}/${path}" ABSOLUTE)
        elseif(EXISTS "${SOURCE_DIR}/${path}")
            get_filename_component(target "${SOURCE_DIR}/${path}" ABSOLUTE)
        elseif(quote STREQUAL "\"" AND path MATCHES "^\\.\\.?/")
            # A header that does not exist is judged by the folder it names.
            get_filename_component(target "${fileDir}/${path}" ABSOLUTE)
        elseif(quote STREQUAL "\"")
            get_filename_component(target "${SOURCE_DIR}/${path}" ABSOLUTE)
        endif()
        if(target)
            file(RELATIVE_PATH reached "${SOURCE_DIR}" "${target}")
            layer_of("${reached}" reachedLayer)
            if(reached MATCHES "^\\.\\./")
                string(APPEND broken "  ${shown} includes ${path}: outside the sources\n")
            elseif(reachedLayer AND NOT reachedLayer IN_LIST allowedFolders)
                string(APPEND broken
                       "  ${shown} includes ${path} (${reached}): ${layer}/ may not depend on ${reachedLayer}/\n")
            elseif(NOT reachedLayer AND reached MATCHES "/")
                string(APPEND broken
                       "  ${shown} includes ${path} (${reached}): a folder of no layer\n")
            endif()
            continue()
        endif()
        if(quote STREQUAL "<" AND NOT allowedModules STREQUAL "*")
            qt_module_of("${path}" module)
            if(module AND NOT module IN_LIST allowedModules)
                string(APPEND broken
                       "  ${shown} includes <${path}>: ${layer}/ may not use ${module}\n")
            endif()
        endif()
    endforeach()
endforeach()

if(broken)
    message(FATAL_ERROR "Layer rule broken:\n${broken}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check seen failing: a small source tree of two layers is checked as it is (it must
# pass) and then with one wrong include planted at a time, each of which it must refuse, naming
# the file.
#
# Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -DQT_INCLUDE_ROOT=<dir> -P ...
cmake_minimum_required(VERSION 3.22)

set(tree "${WORK}/src")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/results/Lines.h" "#pragma once\n#include <QString>\n#include <QtCore/QList>\n")
file(WRITE "${tree}/results/deep/Reading.cpp" "#include \"../Lines.h\"\n#include \"results/Lines.h\"\n")
file(WRITE "${tree}/session/Session.h" "#pragma once\n#include \"results/Lines.h\"\n#include \"../results/Lines.h\"\n#include <QtGlobal>\n")
file(WRITE "${tree}/board/ui/Window.h" "#pragma once\n#include \"session/Session.h\"\n#include <QWidget>\n")

function(check expectFailure what)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DQT_INCLUDE_ROOT=${QT_INCLUDE_ROOT}
                -P ${CHECK}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expectFailure AND result EQUAL 0)
        message(FATAL_ERROR "The layer check let through ${what}")
    endif()
    if(NOT expectFailure AND NOT result EQUAL 0)
        message(FATAL_ERROR "The layer check refused ${what}:\n${err}")
    endif()
    set(said "${err}" PARENT_SCOPE)
endfunction()

check(OFF "a tree that keeps its layers")

# Each: the file planted, the line put in it, what the check must name.
set(plants
    "results/Planted.h|#include \"../session/Session.h\"|results/Planted.h includes ../session/Session.h"
    "results/deep/Planted.cpp|#include \"session/Session.h\"|results/deep/Planted.cpp includes session/Session.h"
    "results/deep/Planted2.cpp|#include \"../../session/Session.h\"|may not depend on session/"
    "results/Planted.cpp|#include \"cycle/Gone.h\"|a folder of no layer"
    "session/Planted.h|#include <QtWidgets/QWidget>|may not use QtWidgets"
    "session/Planted.h|#include <QWidget>|may not use QtWidgets"
    "session/Planted.h|#include <QtWidgets>|may not use QtWidgets"
    "results/Planted.h|#include <QtGui/QColor>|may not use QtGui"
    "results/Planted.h|#include <QColor>|may not use QtGui"
    "results/Planted.h|  #  include <QPainter>|may not use QtGui")
foreach(plant IN LISTS plants)
    string(REPLACE "|" ";" parts "${plant}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    list(GET parts 2 named)
    file(WRITE "${tree}/${file}" "${line}\n")
    check(ON "${line} in ${file}")
    string(FIND "${said}" "${named}" at)
    if(at LESS 0)
        message(FATAL_ERROR "The layer check refused ${line} in ${file} without saying \"${named}\":\n${said}")
    endif()
    file(REMOVE "${tree}/${file}")
endforeach()
check(OFF "the tree once the plants are gone")

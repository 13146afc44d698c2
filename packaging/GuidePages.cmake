# SPDX-License-Identifier: GPL-3.0-or-later
# The pictures the guide and the documents link by name, for either package to put beside them:
# every picture of docs/, so that one the guide gains is never left out of a package.
file(GLOB GUIDE_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)

# The guide and the documents it leads to as pages any browser opens, for either package: sets
# DOC_PAGES in the caller to the pages rendered into its binary folder.
function(board_guide_pages)
    set(pages)
    foreach(page
            "operator-guide.ru;ru;Табло результатов Zarvik: руководство оператора"
            "publishing;en;Zarvik results board: publishing to a web server"
            "iof-xml;en;Zarvik results board: IOF XML result lists")
        list(GET page 0 name)
        list(GET page 1 language)
        list(GET page 2 title)
        set(html ${CMAKE_CURRENT_BINARY_DIR}/${name}.html)
        add_custom_command(OUTPUT ${html}
            COMMAND ${PROJECT_SOURCE_DIR}/packaging/render-guide.sh ${MARKDOWN_PY}
                ${PROJECT_SOURCE_DIR}/docs/${name}.md ${html} ${language} ${title}
            DEPENDS ${PROJECT_SOURCE_DIR}/docs/${name}.md
                ${PROJECT_SOURCE_DIR}/packaging/render-guide.sh
            VERBATIM)
        list(APPEND pages ${html})
    endforeach()
    set(DOC_PAGES ${pages} PARENT_SCOPE)
endfunction()

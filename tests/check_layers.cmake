# The layers' checks, run by CTest, one of them a run:
#   cmake -DSOURCE_DIR=<source root> -P check_layers.cmake
#     fails when a source of a layer below the window, or of slovomer-report, names Qt or the
#     window, or a source of the core names the operating system;
#   cmake -DSOURCE_DIR=<source root> -DGRAPH_DIR=<scratch folder> -DCXX=<compiler> -P ...
#     configures the program's libraries afresh in the scratch folder and fails when they link in
#     a cycle, as `cmake --graphviz` draws their links, or when the window's class or the
#     operations link the handlers' library;
#   cmake -DNM=<nm> -DARCHIVES=<library;...> -P ...
#     fails when one of those libraries defines a method of the main window: a handler.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# Fails with the failures gathered, if any.
function(report_failures heading)
  if(failures)
    message(FATAL_ERROR "${heading}:${failures}")
  endif()
endfunction()

if(DEFINED GRAPH_DIR)
  # Only the links between targets: no files per target, no libraries from outside.
  file(MAKE_DIRECTORY "${GRAPH_DIR}")
  file(WRITE "${GRAPH_DIR}/CMakeGraphVizOptions.cmake"
       "set(GRAPHVIZ_EXTERNAL_LIBS FALSE)\nset(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\n"
       "set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${GRAPH_DIR}" -G Ninja
            -DCMAKE_CXX_COMPILER=${CXX} -DSLOVOMER_TESTS=OFF -DSLOVOMER_BENCH=OFF
            -DSLOVOMER_PACKAGE=OFF --graphviz=${GRAPH_DIR}/links.dot
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The program does not configure:\n${out}")
  endif()
  file(STRINGS "${GRAPH_DIR}/links.dot" lines)
  set(nodes "")
  set(edges "")  # each "from>to", by the targets' names
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*\"(node[0-9]+)\" \\[ label = \"([^\"]+)\"")
      set(name_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      list(APPEND nodes "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[ \t]*\"(node[0-9]+)\" -> \"(node[0-9]+)\"")
      list(APPEND edges "${name_${CMAKE_MATCH_1}}>${name_${CMAKE_MATCH_2}}")
    endif()
  endforeach()
  if(NOT "slovomer_app" IN_LIST nodes OR NOT edges)
    message(FATAL_ERROR "No links read from ${GRAPH_DIR}/links.dot")
  endif()
  list(REMOVE_DUPLICATES edges)

  # Below the handlers, nothing links them, not even through another library.
  foreach(lower slovomer_form slovomer_text_source slovomer_analysis)
    set(reached ${lower})
    set(grown TRUE)
    while(grown)
      set(grown FALSE)
      foreach(edge IN LISTS edges)
        string(REPLACE ">" ";" ends "${edge}")
        list(GET ends 0 from)
        list(GET ends 1 to)
        if(from IN_LIST reached AND NOT to IN_LIST reached)
          list(APPEND reached ${to})
          set(grown TRUE)
        endif()
      endforeach()
    endwhile()
    if("slovomer_app" IN_LIST reached)
      string(APPEND failures "\n  ${lower} links the handlers' library slovomer_app")
    endif()
  endforeach()

  # A cycle is what is left after taking away, again and again, the links to a target that links
  # nothing left and the links from a target that nothing left links.
  set(left ${edges})
  set(shrunk TRUE)
  while(shrunk AND left)
    set(shrunk FALSE)
    set(linking "")
    set(linked "")
    foreach(edge IN LISTS left)
      string(REGEX REPLACE ">.*" "" from "${edge}")
      string(REGEX REPLACE ".*>" "" to "${edge}")
      list(APPEND linking "${from}")
      list(APPEND linked "${to}")
    endforeach()
    set(kept "")
    foreach(edge IN LISTS left)
      string(REGEX REPLACE ">.*" "" from "${edge}")
      string(REGEX REPLACE ".*>" "" to "${edge}")
      if(to IN_LIST linking AND from IN_LIST linked)
        list(APPEND kept "${edge}")
      else()
        set(shrunk TRUE)
      endif()
    endforeach()
    set(left ${kept})
  endwhile()
  foreach(edge IN LISTS left)
    string(REPLACE ">" " links " edge "${edge}")
    string(APPEND failures "\n  ${edge}")
  endforeach()
  report_failures("The libraries link in a cycle, or below the handlers to them")
  return()
endif()

if(DEFINED ARCHIVES)
  foreach(archive IN LISTS ARCHIVES)
    execute_process(COMMAND ${NM} -C --defined-only "${archive}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE symbols ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NM} cannot read ${archive}: ${error}")
    endif()
    string(REGEX MATCHALL "[^\n]* T TForm1::[^\n]*" handlers "${symbols}")
    get_filename_component(name "${archive}" NAME)
    foreach(handler IN LISTS handlers)
      string(REGEX REPLACE ".* T " "" handler "${handler}")
      string(APPEND failures "\n  ${name} defines ${handler}")
    endforeach()
  endforeach()
  report_failures("A library below the handlers holds the handlers' code")
  return()
endif()

# Each line of the sources `stem`.h and `stem`.cpp (`stem` a pattern, such as core/*) that
# matches `pattern` is a failure: it names `what`.
function(forbid stem pattern what)
  file(GLOB sources "${SOURCE_DIR}/${stem}.h" "${SOURCE_DIR}/${stem}.cpp")
  if(NOT sources)
    string(APPEND failures "\n  ${stem} is no source")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" hits REGEX "${pattern}")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    foreach(hit IN LISTS hits)
      string(APPEND failures "\n  ${name} names ${what}: ${hit}")
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(qt_header "#[ \t]*include[ \t]*[<\"](Q|qt)")
forbid(core/* "${qt_header}" "a Qt header")
forbid(core/* "#[ \t]*include[ \t]*<(unistd|fcntl|pthread|dirent|sys/)" "a header of the system")
forbid(core/* "/proc" "the system's /proc")
forbid(system/* "${qt_header}" "a Qt header")
forbid(report/* "${qt_header}" "a Qt header")
# What slovomer-report shares with the window's operations, beside them in their folders.
foreach(shared text_source/line_choice analysis/line_analysis analysis/report_lines)
  forbid(${shared} "${qt_header}" "a Qt header")
  forbid(${shared} "#[ \t]*include[ \t]*\"(form1|text_source|reports)\\.h\"" "the window")
endforeach()

report_failures("A layer reaches above itself")

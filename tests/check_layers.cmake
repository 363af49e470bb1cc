# The layers' checks, run by CTest, one of them a run:
#   cmake -DSOURCE_DIR=<source root> -P check_layers.cmake
#     fails when a source of a layer below the window, or of slovomer-report, names Qt or the
#     window, or a source of the core names the operating system;
#   cmake -DSOURCE_DIR=<source root> -DINCLUDES=ON -P check_layers.cmake
#     fails when the sources of a library include each other in a loop: in each folder that
#     builds a library, a header and the source of its name are one part, which includes what
#     either of them includes from the folder;
#   cmake -DSOURCE_DIR=<source root> -DGRAPH_DIR=<scratch folder> -DCXX=<compiler> -P ...
#     configures the program's libraries afresh in the scratch folder and fails when they link in
#     a cycle, as `cmake --graphviz` draws their links, when the window's class or the
#     operations link the handlers' library, or when the memo links the window components;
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

# The edges ("from>to") of `edges_var` that lie on a cycle or between cycles, into `out_var`: what
# is left after taking away, again and again, the edges to a node that has none from it and the
# edges from a node that has none to it.
function(edges_in_cycles edges_var out_var)
  set(left ${${edges_var}})
  set(shrunk TRUE)
  while(shrunk AND left)
    set(shrunk FALSE)
    list(TRANSFORM left REPLACE ">.*" "" OUTPUT_VARIABLE linking)
    list(TRANSFORM left REPLACE ".*>" "" OUTPUT_VARIABLE linked)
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
  set(${out_var} ${left} PARENT_SCOPE)
endfunction()

if(INCLUDES)
  file(GLOB lists "${SOURCE_DIR}/*/CMakeLists.txt")
  set(libraries "")
  foreach(list_file IN LISTS lists)
    file(STRINGS "${list_file}" builds REGEX "add_library\\(")
    if(NOT builds)
      continue()
    endif()
    get_filename_component(folder "${list_file}" DIRECTORY)
    get_filename_component(library "${folder}" NAME)
    list(APPEND libraries ${library})
    file(GLOB sources "${folder}/*.h" "${folder}/*.cpp")
    set(edges "")
    foreach(source IN LISTS sources)
      get_filename_component(part "${source}" NAME_WE)
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" header "${line}")
        get_filename_component(included "${header}" NAME_WE)
        if(EXISTS "${folder}/${header}" AND NOT included STREQUAL part)
          list(APPEND edges "${part}>${included}")
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES edges)
    edges_in_cycles(edges looped)
    foreach(edge IN LISTS looped)
      string(REPLACE ">" " includes " edge "${edge}")
      string(APPEND failures "\n  ${library}/: ${edge}")
    endforeach()
  endforeach()
  if(NOT "memo" IN_LIST libraries OR NOT "platform" IN_LIST libraries)
    string(APPEND failures "\n  no library folders found under ${SOURCE_DIR}")
  endif()
  report_failures("The sources of a library include each other in a loop")
  return()
endif()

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

  # Below the handlers, nothing links them, and the memo does not link the window components, not
  # even through another library.
  foreach(pair slovomer_form>slovomer_app slovomer_text_source>slovomer_app
               slovomer_analysis>slovomer_app slovomer_memo>slovomer_platform)
    string(REPLACE ">" ";" ends "${pair}")
    list(GET ends 0 lower)
    list(GET ends 1 upper)
    if(NOT lower IN_LIST nodes)
      string(APPEND failures "\n  no library ${lower}")
      continue()
    endif()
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
    if(upper IN_LIST reached)
      string(APPEND failures "\n  ${lower} links ${upper}")
    endif()
  endforeach()

  edges_in_cycles(edges left)
  foreach(edge IN LISTS left)
    string(REPLACE ">" " links " edge "${edge}")
    string(APPEND failures "\n  ${edge}")
  endforeach()
  report_failures("The libraries link in a cycle, or a lower one links one above it")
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

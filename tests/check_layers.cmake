# Fails when a source of a layer below the window, or of slovomer-report, names Qt, or a source of
# the core names the operating system. Run by CTest: cmake -DSOURCE_DIR=<source root> -P
# check_layers.cmake
set(failures "")

# Each line of the sources in `folder` that matches `pattern` is a failure: it names `what`.
function(forbid folder pattern what)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    string(APPEND failures "\n  ${folder}/ holds no sources")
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
forbid(core "${qt_header}" "a Qt header")
forbid(core "#[ \t]*include[ \t]*<(unistd|fcntl|pthread|dirent|sys/)" "a header of the system")
forbid(core "/proc" "the system's /proc")
forbid(platform/system "${qt_header}" "a Qt header")
forbid(report "${qt_header}" "a Qt header")

if(failures)
  message(FATAL_ERROR "A layer reaches above itself:${failures}")
endif()

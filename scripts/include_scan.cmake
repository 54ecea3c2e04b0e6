# Fails when a file of a lower folder includes a header of a folder above
# it: nothing under framework/, cpu/, mcu/ or vehicle/ includes console/,
# nothing under those and console/ includes m6800/, and vehicle/ includes
# nothing of cpu/, mcu/ or engine/.
# Usage: cmake -DSOURCE_DIR=<tree> -P include_scan.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not given")
endif()

set(bad "")
function(scan dir pattern)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cc" "${SOURCE_DIR}/${dir}/*.cpp"
       "${SOURCE_DIR}/${dir}/*.hpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})/")
    foreach(l IN LISTS lines)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
      list(APPEND bad "${rel}: ${l}")
    endforeach()
  endforeach()
  set(bad "${bad}" PARENT_SCOPE)
endfunction()

foreach(dir framework cpu mcu)
  scan(${dir} "console|m6800")
endforeach()
scan(console "m6800")
scan(vehicle "console|cpu|mcu|engine|m6800")

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
message(STATUS "no include across the layers")

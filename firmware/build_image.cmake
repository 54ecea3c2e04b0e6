# Builds one firmware image: cmake -P build_image.cmake with
#   AS, LD, OBJCOPY, TOOL   the HC12 assembler, linker, objcopy and firmware_tool
#   SOURCE, INCLUDE_DIR     the assembly source (its parts in src/ beside it) and the
#                           folder of the generated include
#   LINKER_DIR              the folder of the layout linker scripts
#   ENTRY                   application entry in hex: 5000 or 4800
#   OPTION, PCN             immobiliser option byte, program control number
#   WORK                    path prefix of the intermediate files
#   OUTPUT                  the 64 KB image to write
foreach(var AS LD OBJCOPY TOOL SOURCE INCLUDE_DIR LINKER_DIR ENTRY OPTION PCN WORK OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_image.cmake: ${var} not set")
  endif()
endforeach()

get_filename_component(work_dir "${WORK}" DIRECTORY)
get_filename_component(source_dir "${SOURCE}" DIRECTORY)
file(MAKE_DIRECTORY "${work_dir}")

execute_process(
  COMMAND "${AS}" -m68hc12
          --defsym ENTRY=0x${ENTRY} --defsym IMMO_OPTION=${OPTION} --defsym PCN=${PCN}
          -I "${INCLUDE_DIR}" -I "${source_dir}" -o "${WORK}.o" "${SOURCE}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${LD}" -m m68hc12elf -T "${LINKER_DIR}/layout_${ENTRY}.ld" -Map "${WORK}.map"
          -o "${WORK}.elf" "${WORK}.o"
  COMMAND_ERROR_IS_FATAL ANY)
# The linker script starts the flash contents at 0x1800; gaps are erased flash.
execute_process(
  COMMAND "${OBJCOPY}" -O binary --gap-fill 0xff "${WORK}.elf" "${WORK}.raw"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${TOOL}" image "${WORK}.raw" 0x1800 ${ENTRY} ${OPTION} "${OUTPUT}"
  COMMAND_ERROR_IS_FATAL ANY)

# Writes a file from what the built qsx says about its own commands, so that
# help, manual page and shell completion come from one definition:
#   cmake -DQSX=... -DMODE=manual -DTEMPLATE=... -DSCDOC=... -DVERSION=...
#         -DPLUGIN_DIR=... -DOUTPUT=... -P GenerateFromQsx.cmake
#   cmake -DQSX=... -DMODE=bash-completion -DOUTPUT=... -P GenerateFromQsx.cmake
execute_process(COMMAND ${QSX} help --${MODE} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qsx help --${MODE} failed: ${status}")
endif()
if(MODE STREQUAL "manual")
  file(READ ${TEMPLATE} page)
  string(REPLACE "@QSX_COMMANDS@" "${text}" page "${page}")
  string(REPLACE "@QSX_VERSION@" "${VERSION}" page "${page}")
  string(REPLACE "@QSX_PLUGIN_DIR@" "${PLUGIN_DIR}" page "${page}")
  file(WRITE ${OUTPUT}.scd "${page}")
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUTPUT}.scd OUTPUT_FILE ${OUTPUT}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc failed on ${OUTPUT}.scd: ${error}")
  endif()
else()
  file(WRITE ${OUTPUT} "${text}")
endif()

# Runs the example client against the bundled session manager and checks that
# it exits 0 having printed the order's notification with the order it posted.
# -DEXAMPLE=<the client> -DLOGS=<its log directory>
execute_process(COMMAND ${EXAMPLE} --logs ${LOGS}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                TIMEOUT 90)
message("${output}${errors}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "the example exited with ${result}")
endif()
foreach(expected "trading: Order Queued \\(10\\), status 0" "order [0-9]+: buy GB 5Y 10 at 99.25"
                 "trading: Market Accepted \\(4\\)" "system: Logout Accepted \\(30\\)")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the example did not print a line matching: ${expected}")
  endif()
endforeach()

# Runs the example client against the bundled session manager in one of its
# cases and checks its exit code and the lines it must print.
# -DEXAMPLE=<the client> -DLOGS=<its log directory> -DCASE=<a case below>
# [-DDROPPING_SERVER=<the session manager that resets the session at the first order>]
#   accepted  every step answered: the order's notification, exit 0
#   rejected  a wrong password: the server's Login Rejected with its status, exit 1
#   lost      the session lost while the order waits: the example stops at
#             once with the lost session's status as the reason, exit 1
#   profile   a profile (OMBRIX_API_INI) whose [Logging] dir is another
#             directory: the logs go there, the example names it, exit 0
if(CASE STREQUAL "accepted")
  set(arguments)
  set(expected_result 0)
  set(expected "trading: Order Queued \\(10\\), status 0" "order [0-9]+: buy GB 5Y 10 at 99.25"
               "trading: Market Accepted \\(4\\)" "system: Logout Accepted \\(30\\)")
elseif(CASE STREQUAL "rejected")
  set(arguments --password wrong)
  set(expected_result 1)
  set(expected "system: Login Rejected \\(2\\), status 1 \"Invalid Credentials\""
               "FAILED: log in: answered Login Rejected \\(2\\)")
elseif(CASE STREQUAL "lost")
  set(arguments --server ${DROPPING_SERVER})
  set(expected_result 1)
  set(expected "system: Status \\(29\\), status 18 \"Connection to session manager is down\""
               "FAILED: post the order: the session was lost: status 18 \"Connection to session manager is down\"")
elseif(CASE STREQUAL "profile")
  set(profile_logs ${LOGS}-profile)
  file(REMOVE_RECURSE ${LOGS} ${profile_logs})
  file(MAKE_DIRECTORY ${profile_logs})
  file(WRITE ${profile_logs}.ini "[Logging]\ndir=${profile_logs}\n")
  set(environment OMBRIX_API_INI=${profile_logs}.ini)
  set(arguments)
  set(expected_result 0)
  set(expected "system: Logout Accepted \\(30\\)")
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${EXAMPLE} --logs ${LOGS} ${arguments}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                TIMEOUT 90)
message("${output}${errors}")
if(NOT result STREQUAL expected_result)
  message(FATAL_ERROR "the example exited with ${result}, not ${expected_result}")
endif()
foreach(line IN LISTS expected)
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the example did not print a line matching: ${line}")
  endif()
endforeach()
if(CASE STREQUAL "profile")
  # A path may hold regular-expression characters: looked for as it is.
  string(FIND "${output}" "logs in ${profile_logs}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example did not print: logs in ${profile_logs}")
  endif()
  file(GLOB in_profile_dir ${profile_logs}/OMBX_log.*)
  file(GLOB in_option_dir ${LOGS}/OMBX_log.*)
  if(NOT in_profile_dir OR in_option_dir)
    message(FATAL_ERROR "the error log is not in the profile's directory alone: "
                        "'${in_profile_dir}', '${in_option_dir}'")
  endif()
endif()

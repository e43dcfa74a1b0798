# Signs a program just linked, with tools/sign.sh and the SETUP_SIGN_* variables of the build's
# environment. When signing fails the program is removed: otherwise the next build would find
# it newer than its objects and take the unsigned file as done.
#   cmake -DFILE=path -DSIGN=tools/sign.sh -P SignProgram.cmake
execute_process(COMMAND bash "${SIGN}" "${FILE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${FILE}")
    message(FATAL_ERROR "${FILE} could not be signed; it is removed so that the next build links and signs it again")
endif()

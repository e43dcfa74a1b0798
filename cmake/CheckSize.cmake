# Fails the build when a program file is larger than its limit.
#   cmake -DFILE=path -DLIMIT=bytes -P CheckSize.cmake
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
    message(FATAL_ERROR "${FILE} is ${size} bytes, more than its limit of ${LIMIT}")
endif()

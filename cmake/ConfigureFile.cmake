# cmake -DIN=... -DOUT=... [-DVAR=value ...] -P ConfigureFile.cmake: IN with
# its @VAR@ references replaced, as configure_file(@ONLY) does at build time.
configure_file(${IN} ${OUT} @ONLY)

file(SIZE "${FILE}" bytes)
math(EXPR kb "(${bytes} + 1023) / 1024")
message(STATUS "${FILE}: ${bytes} bytes (${kb} KB)")

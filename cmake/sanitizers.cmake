# Sanitizer builds: VELUNATRIX_SANITIZE names the runtime checks every target is built with,
# "address,undefined" (AddressSanitizer with UndefinedBehaviorSanitizer) or "thread"
# (ThreadSanitizer). Undefined behaviour stops the program at the first report instead of
# printing and going on, so a test that meets one fails.
set(VELUNATRIX_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
if(VELUNATRIX_SANITIZE)
  if(VELUNATRIX_FUZZ)
    message(FATAL_ERROR "VELUNATRIX_SANITIZE and VELUNATRIX_FUZZ each choose the instrumentation; pick one")
  endif()
  set(vx_sanitize_flags -fsanitize=${VELUNATRIX_SANITIZE} -fno-omit-frame-pointer)
  if(VELUNATRIX_SANITIZE MATCHES "undefined")
    # Float-to-integer conversions out of range are undefined too; pixel code converts a lot.
    list(APPEND vx_sanitize_flags -fsanitize=float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow)
  endif()
  add_compile_options(${vx_sanitize_flags})
  add_link_options(${vx_sanitize_flags})
endif()

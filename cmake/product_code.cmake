# What the product's own code is built with, as against its tests: no C++ exceptions (a failure
# is a value in this runtime, and nothing may throw), and in a release build each function and
# object in a section of its own, so that the static link drops what the programs never call.
function(cid_product_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CIDFILTER_SANITIZE)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# A program of the product: product code, and in a release build linked statically (a run must
# not pay for the dynamic loader, and the package needs nothing else installed), without the
# sections it never uses and without the compiler's notes.
function(cid_product_program target)
  cid_product_code(${target})
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CIDFILTER_SANITIZE)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  endif()
endfunction()

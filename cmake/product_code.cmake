# Both programs are linked statically in a release build, and wherever CIDFILTER_STATIC asks for it
# (the Debian source package builds with its own flags): a run, before every session of a node,
# must not pay for the dynamic loader, and a package then needs nothing else installed.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CIDFILTER_SANITIZE)
  set(static_by_default ON)
else()
  set(static_by_default OFF)
endif()
option(CIDFILTER_STATIC "Link both programs statically" ${static_by_default})

# What the product's own code is built with, as against its tests: no C++ exceptions (a failure
# is a value in this runtime, and nothing may throw), and for the static link each function and
# object in a section of its own, so that the link drops what the programs never call.
function(cid_product_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions)
  if(CIDFILTER_STATIC)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# A program of the product: product code, linked statically without the sections it never uses.
function(cid_product_program target)
  cid_product_code(${target})
  if(CIDFILTER_STATIC)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  endif()
endfunction()

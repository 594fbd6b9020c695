# Both programs are linked statically in a release build that is not under the sanitizers: a run,
# before every session of a node, must not pay for the dynamic loader, and a package then needs
# nothing else installed. CIDFILTER_STATIC set ON or OFF decides in any build (the Debian source
# package sets ON); left empty, the build type decides. The condition is a generator expression.
# The cache of an older build folder holds the former option's OFF, which left it to the build type.
get_property(former_help CACHE CIDFILTER_STATIC PROPERTY HELPSTRING)
if(former_help STREQUAL "Link both programs statically in any build, not only a release build")
  unset(CIDFILTER_STATIC CACHE)
endif()
set(CIDFILTER_STATIC "" CACHE STRING
    "Link both programs statically (ON) or dynamically (OFF); empty: statically in a release build")
set_property(CACHE CIDFILTER_STATIC PROPERTY STRINGS "" ON OFF)
if(CIDFILTER_STATIC STREQUAL "")
  set(cid_static "$<AND:$<CONFIG:Release>,$<NOT:$<BOOL:${CIDFILTER_SANITIZE}>>>")
elseif(CIDFILTER_STATIC)
  set(cid_static 1)
else()
  set(cid_static 0)
endif()

# What the product's own code is built with, as against its tests: the project's warnings, no C++
# exceptions (a failure is a value in this runtime, and nothing may throw), and for the static link
# each function and object in a section of its own, so that the link drops what the programs never
# call.
function(cid_product_code target)
  target_link_libraries(${target} PRIVATE cid_warnings)
  target_compile_options(${target} PRIVATE -fno-exceptions
                         "$<${cid_static}:-ffunction-sections;-fdata-sections>")
endfunction()

# A program of the product: product code, linked statically without the sections it never uses.
function(cid_product_program target)
  cid_product_code(${target})
  target_link_options(${target} PRIVATE "$<${cid_static}:-static;-Wl,--gc-sections>")
endfunction()

# The include root of `target`, the library or program of the current folder: a folder of the
# build tree that holds `<folder>/<header>` for each of the given headers (every header of the
# folder when none are given), and nothing else. A library sees its own headers and those of what
# it links, so that runtime/ cannot include a system's headers or filter/; the tests see the whole
# tree.
function(cid_include_root target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(headers ${ARGN})
  if(NOT headers)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Each layer's code reaches the headers of the layers below it and no others: a library's include
# folders hold its own headers and those of what it links (cid_include_root), so that an include
# of a header it may not use fails the build. A test a row: the layer, whether it reaches the
# header, the header.
set(cid_layer_rows
  "cid_runtime reaches runtime/text_files.h"
  "cid_runtime reaches platform/platform.h"
  "cid_runtime not platform/posix/platform.h"
  "cid_runtime not platform/windows/platform.h"
  "cid_runtime not platform/dos/platform.h"
  "cid_runtime not platform/overlay/overlay_platform.h"
  "cid_runtime not filter/job.h"
  "cid_runtime not testing/memory_platform.h"
  "cid_platform reaches runtime/name_pattern.h"
  "cid_platform not platform/posix/platform.h"
  "cid_platform not platform/windows/platform.h"
  "cid_platform not platform/overlay/overlay_platform.h"
  "cid_platform not filter/job.h"
  "cid_platform_posix reaches platform/posix/folder.h"
  "cid_platform_posix not platform/windows/platform.h"
  "cid_platform_posix not filter/job.h"
  "cid_overlay reaches platform/overlay/overlay_platform.h"
  "cid_overlay not platform/posix/platform.h"
  "cid_overlay not explain/step_journal.h"
  "cid_filter reaches filter/job.h"
  "cid_filter not platform/posix/platform.h"
  "cid_filter not platform/overlay/overlay_platform.h"
  "cid_filter not explain/dry_run.h"
  "cid_filter not testing/memory_platform.h"
  "cid_explain reaches platform/posix/platform.h"
  "cid_explain not testing/memory_platform.h")
foreach(row IN LISTS cid_layer_rows)
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 layer)
  list(GET row 1 expect)
  list(GET row 2 header)
  add_test(NAME "Layers.${layer}.${expect}.${header}"
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/layer_reach.sh ${CMAKE_CXX_COMPILER} ${expect}
                   ${header} "$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>"
           COMMAND_EXPAND_LISTS)
endforeach()

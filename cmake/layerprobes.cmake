# One-line sources that include a header from one folder's library, each built on its own by
# scripts/check_layers.sh: the ones marked "fails" run upward or across and must not
# compile; the ones marked "builds" run downward and must.
set(corvana_layer_probes
  "platform ui/vexilfrm.h fails"
  "text extract/loader.h fails"
  "inifile services/services.h fails"
  "services settings/settings.h fails"
  "extract session/documentsession.h fails"
  "output linktable/linktablemodel.h fails"
  "linktable widgets/listbox.h fails"
  "linkcheck browser/profilefinder.h fails"
  "browser session/documentsession.h fails"
  "session widgets/listbox.h fails"
  "widgets ui/vexilfrm.h fails"
  "ui app/commandline.h fails"
  "session linkcheck/linkchecker.h builds"
  "widgets linktable/linktablemodel.h builds"
  "ui session/documentsession.h builds"
)
set(probe_dir ${CMAKE_BINARY_DIR}/layer_probes)
set(probe_list "")
foreach(probe IN LISTS corvana_layer_probes)
  separate_arguments(parts UNIX_COMMAND "${probe}")
  list(GET parts 0 folder)
  list(GET parts 1 header)
  list(GET parts 2 expect)
  string(MAKE_C_IDENTIFIER "${folder}_${header}" name)
  file(CONFIGURE OUTPUT ${probe_dir}/${name}.cpp CONTENT "#include \"${header}\"\n")
  add_library(layerprobe_${name} OBJECT EXCLUDE_FROM_ALL ${probe_dir}/${name}.cpp)
  set_target_properties(layerprobe_${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(layerprobe_${name} PRIVATE corvana_${folder})
  string(APPEND probe_list "layerprobe_${name} ${header} ${expect}\n")
endforeach()
file(CONFIGURE OUTPUT ${probe_dir}/probes.txt CONTENT "${probe_list}")

add_test(NAME layers.upward_include
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check_layers.sh ${CMAKE_BINARY_DIR})
set_tests_properties(layers.upward_include PROPERTIES TIMEOUT 600 RUN_SERIAL ON)

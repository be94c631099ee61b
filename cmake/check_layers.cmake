# Script mode (cmake -DQOR_LAYER_MAP=... -P check_layers.cmake): fails when a unit file includes a
# header of a layer above its own. The compiler already refuses such an include across folders
# (a layer sees only its own and lower headers); this covers the folders that are split between
# layers, where #include "..." finds every header of the including file's folder.
include(${QOR_LAYER_MAP})

set(rank 0)
foreach(layer ${QOR_LAYERS})
  set(rank_of_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
  foreach(file ${QOR_LAYER_${layer}_FILES})
    if(file MATCHES "\\.h$")
      get_filename_component(name ${file} NAME)
      set(layer_of_${name} ${layer})
    endif()
  endforeach()
endforeach()

set(faults 0)
foreach(layer ${QOR_LAYERS})
  foreach(file ${QOR_LAYER_${layer}_FILES})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(name "${included}" NAME)
      if(DEFINED layer_of_${name})
        set(to ${layer_of_${name}})
        if(rank_of_${to} GREATER rank_of_${layer})
          message(SEND_ERROR "${file}: includes ${name} of layer '${to}' above its own layer '${layer}' "
                             "(cmake/unit_sources.cmake)")
          math(EXPR faults "${faults} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} upward include(s): a lower layer reaches up only through a hook the higher layer installs")
endif()

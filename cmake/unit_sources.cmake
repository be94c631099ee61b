# The unit's source folders and the layers its modules build into, shared by the main build, the
# sanitizer copy and the fuzzing build (which takes QOR_UNIT_DIRS and lists the few sources it
# needs). Expects QOR_ROOT (the repository root).
#
# Layers, lowest first. Each layer is one static library (qor_<layer>) that links only the layers
# below it and sees only their headers, so an upward #include does not compile (ARCHITECTURE.md
# shows the graph):
#
#   ids -> kernel -> exec -> services -> geo -> display -> database -> navigation -> pages
#
# WHERE A NEW FILE GOES: a new .cpp or .h in one of the folders below joins its folder's layer
# (QOR_FOLDER_LAYERS) without any edit here, unless its name matches a pattern of
# QOR_FILE_LAYERS (first match wins; a pattern names the file without its extension, '*' matches
# any characters but '/'). A header goes with its .cpp. Add a pattern when a module belongs to
# another layer than its folder, e.g. a database reader in halda/db that draws nothing is
# "database" (the folder's layer), a drawing helper in halda/ui is "display". A module may include
# only headers of its own layer or lower ones; where lower code must reach up, the higher layer
# installs a hook.
#
# Sets:
#   QOR_UNIT_DIRS            every unit folder (relative to QOR_ROOT)
#   QOR_LAYERS               the layer names, lowest first
#   QOR_LAYER_<L>_SOURCES    the .cpp files of layer L (absolute)
#   QOR_LAYER_<L>_HEADERS    the .h files of layer L (absolute)
#   QOR_UNIT_SOURCES         every .cpp of every layer
#   QOR_TOP_SOURCES / QOR_TOP_HEADERS  host/'s Qt-free modules above the pages (qorunit itself)

set(QOR_LAYERS ids kernel exec services geo display database navigation pages)

# Folder -> layer of its files (unless QOR_FILE_LAYERS says otherwise).
set(QOR_FOLDER_LAYERS
  include=ids
  platform=display
  VO_Vedovuzi/Common/CLib/SwBase=exec
  VO_Vedovuzi/Common/OGLib/SwBase/src=exec
  Common/cutl=services
  Common/cbsp=services
  halda/db=database
  kv/db=database
  kv/nv=database
  guidance=navigation
  halda/nav=navigation
  halda/main=pages
  halda/pr=pages
  halda/ui=pages
  kv/serio=pages
)

# Files of a folder that belong to another layer than the folder's.
set(QOR_FILE_LAYERS
  # kernel and host threads, and the host ends the unit writes to (drive, frame, ports, video)
  platform/kernel=kernel
  platform/hosttask=kernel
  platform/hostwait=kernel
  platform/hostclock=kernel
  platform/bsp=kernel
  platform/fsshim=kernel
  platform/hostfiles=kernel
  platform/hoststdio=kernel
  platform/simframe=kernel
  platform/lockorder*=kernel
  host/serialport=kernel
  host/qorsimdoc=kernel
  host/simvideo=kernel
  # services: power-fail lock, tick task, the keyboard device and board hooks, the pilot-message
  # table, records and poster (the message page's drawing and slots belong to the pages), the
  # user-waypoint editor's text helpers (the airway list draws with them too)
  halda/main/pwrf=services
  halda/main/timer=services
  halda/ui/ui=services
  halda/ui/msg=services
  halda/ui/userwp_text=services
  # math and geodesy
  halda/db/dbutil=geo
  halda/db/geo*=geo
  halda/db/magvar*=geo
  halda/main/navmap=geo
  halda/main/navmap_settings=geo
  # display: side menu, pop-up box, CDI bar
  halda/ui/menu=display
  halda/ui/q_drawco=display
  halda/ui/cdibar=display
  # database: the image mapping, the airspace test of the nearest search
  host/dbmap=database
  halda/ui/sua=database
  # navigation: flight-plan manager, system mode, the map-drawing library (symbols, lines and
  # spherical helpers), waypoint information, identifier entry and procedure back ends
  halda/main/fp*=navigation
  halda/main/navmapsym*=navigation
  halda/main/navmapline*=navigation
  halda/main/navmapleg*=navigation
  halda/main/sysmode=navigation
  halda/ui/info*=navigation
  kv/db/enterwpt*=navigation
  halda/ui/proc*=navigation
  # pages: the VN47 link answers with the tuned-station lookup and the radio sentences' checksum
  Common/cbsp/vn47=pages
)

# host/ holds the Qt shell (host/CMakeLists.txt) and a few Qt-free modules that host/sources.cmake
# lists (a new one needs a line there): the patterns above place them, the rest are "top", the
# host shell's own part of qorunit above the pages.
include(${QOR_ROOT}/host/sources.cmake)

# ---------------------------------------------------------------------------------------------
set(QOR_UNIT_DIRS)
foreach(entry ${QOR_FOLDER_LAYERS})
  string(REGEX REPLACE "=.*" "" dir "${entry}")
  list(APPEND QOR_UNIT_DIRS ${dir})
endforeach()
list(APPEND QOR_UNIT_DIRS host)

# The layer of a file (path relative to QOR_ROOT, without extension) into `out`.
function(qor_layer_of stem out)
  foreach(entry ${QOR_FILE_LAYERS})
    string(REGEX REPLACE "=.*" "" pattern "${entry}")
    string(REGEX REPLACE ".*=" "" layer "${entry}")
    string(REGEX REPLACE "\\*" "[^/]*" regex "${pattern}")
    if(stem MATCHES "^${regex}$")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_filename_component(dir "${stem}" DIRECTORY)
  foreach(entry ${QOR_FOLDER_LAYERS})
    string(REGEX REPLACE "=.*" "" folder "${entry}")
    string(REGEX REPLACE ".*=" "" layer "${entry}")
    if(dir STREQUAL folder)
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} top PARENT_SCOPE)
endfunction()

foreach(layer ${QOR_LAYERS} top)
  set(QOR_LAYER_${layer}_SOURCES)
  set(QOR_LAYER_${layer}_HEADERS)
endforeach()

set(qor_unit_files)
foreach(dir ${QOR_UNIT_DIRS})
  if(NOT dir STREQUAL "host")
    file(GLOB dir_files CONFIGURE_DEPENDS ${QOR_ROOT}/${dir}/*.cpp ${QOR_ROOT}/${dir}/*.h)
    list(APPEND qor_unit_files ${dir_files})
  endif()
endforeach()
foreach(source ${QOR_HOST_UNIT_SOURCES})
  list(APPEND qor_unit_files ${source})
  string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
  if(EXISTS ${header})
    list(APPEND qor_unit_files ${header})
  endif()
endforeach()
list(APPEND qor_unit_files ${QOR_HOST_UNIT_HEADERS})

foreach(file ${qor_unit_files})
  file(RELATIVE_PATH rel ${QOR_ROOT} ${file})
  string(REGEX REPLACE "\\.(cpp|h)$" "" stem "${rel}")
  qor_layer_of("${stem}" layer)
  if(file MATCHES "\\.cpp$")
    list(APPEND QOR_LAYER_${layer}_SOURCES ${file})
  else()
    list(APPEND QOR_LAYER_${layer}_HEADERS ${file})
  endif()
endforeach()

set(QOR_UNIT_SOURCES)
foreach(layer ${QOR_LAYERS})
  list(APPEND QOR_UNIT_SOURCES ${QOR_LAYER_${layer}_SOURCES})
endforeach()
set(QOR_TOP_SOURCES ${QOR_LAYER_top_SOURCES})
set(QOR_TOP_HEADERS ${QOR_LAYER_top_HEADERS})

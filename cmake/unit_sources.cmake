# The unit's source folders and sources, shared by the main build and the sanitizer build (the
# fuzzing build takes the folders and lists the few sources it needs). Expects QOR_ROOT (the
# repository root); sets QOR_UNIT_DIRS (include path, relative to QOR_ROOT) and QOR_UNIT_SOURCES
# (every .cpp of those folders plus host/'s Qt-free modules).
set(QOR_UNIT_DIRS
  include
  platform
  VO_Vedovuzi/Common/CLib/SwBase
  VO_Vedovuzi/Common/OGLib/SwBase/src
  Common/cutl
  Common/cbsp
  halda/main
  halda/pr
  halda/ui
  halda/db
  halda/nav
  kv/db
  kv/nv
  kv/serio
  guidance
  host
)
set(QOR_UNIT_SOURCES)
foreach(dir ${QOR_UNIT_DIRS})
  if(NOT dir STREQUAL "host")
    file(GLOB dir_sources CONFIGURE_DEPENDS ${QOR_ROOT}/${dir}/*.cpp)
    list(APPEND QOR_UNIT_SOURCES ${dir_sources})
  endif()
endforeach()
# host/ holds the Qt shell and a few POSIX modules the unit calls (ports, database mapping);
# host/sources.cmake says which is which.
include(${QOR_ROOT}/host/sources.cmake)
list(APPEND QOR_UNIT_SOURCES ${QOR_HOST_UNIT_SOURCES})

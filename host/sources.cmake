# Modules of host/ that use no Qt and belong to the unit (the unit calls them directly); their
# layers are set in cmake/unit_sources.cmake.
set(QOR_HOST_UNIT_SOURCES
  ${QOR_ROOT}/host/serialport.cpp
  ${QOR_ROOT}/host/qorsimdoc.cpp
  ${QOR_ROOT}/host/unitpower.cpp
  ${QOR_ROOT}/host/dbmap.cpp
  ${QOR_ROOT}/host/simvideo.cpp
  ${QOR_ROOT}/host/virtualclock.cpp
  ${QOR_ROOT}/host/datafolder.cpp
)
# Qt-free headers of the shell without a source of their own (the bezel's key layout, which the
# headless runner shares).
set(QOR_HOST_UNIT_HEADERS
  ${QOR_ROOT}/host/bezel.h
)

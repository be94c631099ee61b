# Modules of host/ that use no Qt and belong to the unit library (the unit calls them directly).
set(QOR_HOST_UNIT_SOURCES
  ${QOR_ROOT}/host/serialport.cpp
  ${QOR_ROOT}/host/qorsimdoc.cpp
  ${QOR_ROOT}/host/unitpower.cpp
  ${QOR_ROOT}/host/dbmap.cpp
  ${QOR_ROOT}/host/simvideo.cpp
  ${QOR_ROOT}/host/virtualclock.cpp
)

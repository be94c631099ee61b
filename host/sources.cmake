# Modules of host/ that use no Qt and belong to the unit library (the unit calls them directly).
set(QOR_HOST_UNIT_SOURCES
  ${CMAKE_SOURCE_DIR}/host/serialport.cpp
  ${CMAKE_SOURCE_DIR}/host/qorsimdoc.cpp
  ${CMAKE_SOURCE_DIR}/host/unitpower.cpp
  ${CMAKE_SOURCE_DIR}/host/dbmap.cpp
  ${CMAKE_SOURCE_DIR}/host/simvideo.cpp
)

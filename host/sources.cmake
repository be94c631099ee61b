# Modules of host/ that use no Qt and belong to the unit library (the unit calls them directly).
set(QOR_HOST_UNIT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dbmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simvideo.cpp
)

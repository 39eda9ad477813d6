# What the Windows build (QSX_PLATFORM=win32, cross-built with MinGW) takes from
# the host: nlohmann-json and CLI11 are header-only, but their packages point
# at /usr/include, where the host's C library headers would shadow MinGW's; a
# folder holding only their headers stands in for it.
set(QSX_HOST_HEADERS ${PROJECT_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${QSX_HOST_HEADERS})
foreach(folder IN ITEMS nlohmann CLI)
  file(CREATE_LINK /usr/include/${folder} ${QSX_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()
add_library(qsx_host_headers INTERFACE)
target_include_directories(qsx_host_headers SYSTEM INTERFACE ${QSX_HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS qsx_host_headers)
add_library(CLI11::CLI11 ALIAS qsx_host_headers)

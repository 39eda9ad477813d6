# What the Windows build (QSX_PLATFORM=win32, cross-built with MinGW) takes from
# the host: nlohmann-json is header-only, but its package points at
# /usr/include, where the host's C library headers would shadow MinGW's; a
# folder holding only nlohmann/ stands in for it.
set(QSX_JSON_HEADERS ${PROJECT_BINARY_DIR}/json_headers)
file(MAKE_DIRECTORY ${QSX_JSON_HEADERS})
file(CREATE_LINK /usr/include/nlohmann ${QSX_JSON_HEADERS}/nlohmann SYMBOLIC)
add_library(qsx_json INTERFACE)
target_include_directories(qsx_json SYSTEM INTERFACE ${QSX_JSON_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS qsx_json)

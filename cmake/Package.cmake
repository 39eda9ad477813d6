# `make deb`: a Debian package of the installation, made by CPack from the
# release build as it stands (cpack runs the install rules; it builds nothing).
# Its dependencies are read from the shared libraries the programs link
# (dpkg-shlibdeps), and named for those they load when needed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qsx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packager: one setting, QSX_MAINTAINER (data/CMakeLists.txt), also signs
# the changelog and is named in the copyright file.
set(CPACK_PACKAGE_CONTACT "${QSX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for Ondrix Slidewright show files (.qsx)")
# One line of the control file each (80 columns at most).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "qsx renders the slides of .qsx show files to PNG, SVG and PDF, prints them"
  "one slide per page, reports what a file holds and writes out its text; it"
  "converts whole archives of shows, also as a Slurm array."
  ""
  "The package also holds the NPAPI browser plug-in that shows .qsx files in"
  "web pages, the manual page, bash completion, the MIME type and a thumbnailer"
  "for file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libgsf and libcups are loaded when first needed rather than linked
# (platform/native/loading), so dpkg-shlibdeps does not see them: the packages
# that hold them are named here, and CPack adds what it finds to them.
get_property(QSX_LOADED_LIBRARIES GLOBAL PROPERTY QSX_LOADED_LIBRARIES)
set(QSX_LOADED_PACKAGES)
foreach(library IN LISTS QSX_LOADED_LIBRARIES)
  get_filename_component(real ${library} REALPATH)
  execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                  ERROR_QUIET)
  if(failed OR NOT owner MATCHES "^([^:, ]+)")
    message(WARNING "no Debian package holds ${real}: the package will not depend on it")
    continue()
  endif()
  list(APPEND QSX_LOADED_PACKAGES ${CMAKE_MATCH_1})
endforeach()
list(JOIN QSX_LOADED_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The fonts the faces of shows resolve to ("Times New Roman", "Arial" and
# "Courier New" to Liberation; DejaVu for the rest): without them every face
# falls back to one serif font. The MIME database and the manual index take the
# new files at installation; bash completion reads the completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2, fonts-dejavu-core, man-db, bash-completion, shared-mime-info")
include(CPack)

# The one rule between the layers, held by the compiler: only the platform's
# backend (src/platform/<backend>) includes the headers of the libraries it is
# built on. Every other target searches a folder of stand-ins first, one for
# each header of those libraries, and each stand-in stops the build with the
# rule. The stand-ins matter for the headers that sit in /usr/include itself
# (fontconfig, CUPS), which would otherwise be found without any -I; the others
# get a message that says why instead of "No such file".

set(QSX_LIBRARY_HEADERS
    # cairo
    cairo.h cairo-deprecated.h cairo-features.h cairo-ft.h cairo-gobject.h cairo-pdf.h
    cairo-ps.h cairo-script.h cairo-script-interpreter.h cairo-svg.h cairo-tee.h
    cairo-version.h cairo-xcb.h cairo-xlib.h cairo-xlib-xrender.h
    # libdeflate
    libdeflate.h
    # libjpeg-turbo
    jpeglib.h jconfig.h jmorecfg.h jerror.h turbojpeg.h
    # fontconfig
    fontconfig/fontconfig.h fontconfig/fcfreetype.h fontconfig/fcprivate.h
    # FreeType (its headers are reached through the macros of ft2build.h)
    ft2build.h freetype/freetype.h freetype/ftadvanc.h freetype/ftbbox.h freetype/ftbitmap.h
    freetype/ftcache.h freetype/fterrors.h freetype/ftglyph.h freetype/ftimage.h
    freetype/ftmodapi.h freetype/ftoutln.h freetype/ftsizes.h freetype/ftstroke.h
    freetype/ftsynth.h freetype/ftsystem.h freetype/fttypes.h freetype/t1tables.h
    freetype/ttnameid.h freetype/tttables.h freetype/tttags.h freetype/config/ftheader.h
    # libgsf and GLib under it
    gsf/gsf.h gsf/gsf-infile.h gsf/gsf-infile-msole.h gsf/gsf-infile-impl.h gsf/gsf-input.h
    gsf/gsf-input-memory.h gsf/gsf-input-stdio.h gsf/gsf-outfile.h gsf/gsf-outfile-msole.h
    gsf/gsf-output.h gsf/gsf-output-memory.h gsf/gsf-output-stdio.h gsf/gsf-utils.h
    glib.h glib-object.h glib-unix.h gmodule.h gio/gio.h
    # CUPS
    cups/cups.h cups/adminutil.h cups/array.h cups/backend.h cups/dir.h cups/file.h
    cups/http.h cups/i18n.h cups/ipp.h cups/language.h cups/ppd.h cups/pwg.h cups/raster.h
    cups/sidechannel.h cups/transcode.h cups/versioning.h)

if(QSX_PLATFORM STREQUAL "win32")
  # On Windows the platform's own headers are the backend's alone, as the
  # libraries' are the native backend's: <windows.h> defines CreateWindow,
  # SendMessage, DrawText, TextOut, StartDoc and more as macros, which would
  # rename the platform layer's calls in every file that included it.
  list(APPEND QSX_LIBRARY_HEADERS windows.h winuser.h wingdi.h winspool.h commdlg.h objbase.h
              ole2.h objidl.h)
endif()

set(QSX_LIBRARY_HEADER_GUARDS ${PROJECT_BINARY_DIR}/library_header_guards)
foreach(header IN LISTS QSX_LIBRARY_HEADERS)
  file(CONFIGURE OUTPUT ${QSX_LIBRARY_HEADER_GUARDS}/${header} @ONLY CONTENT
"// Stand-in for the library header <@header@> (made by cmake/LayerRule.cmake).
#error \"layer rule: <@header@> is a library header for the platform backend (src/platform/@QSX_PLATFORM@) alone; \
the rest of the platform, the system folders, the front ends and the tests use platform/ headers and the standard library.\"
")
endforeach()

# Keeps `target` off the library headers: they resolve to the stand-ins.
function(qsx_keep_off_library_headers target)
  target_include_directories(${target} BEFORE PRIVATE ${QSX_LIBRARY_HEADER_GUARDS})
endfunction()

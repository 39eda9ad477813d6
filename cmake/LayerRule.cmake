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

# Headers of the window systems, each with the folders that own it: what is
# not the backend's alone says so in its stand-in.
set(QSX_GTK_HEADERS
    # GTK 4 (and GTK 3's, which the test programs that play a browser or a file
    # manager use), GDK, and what comes with them
    gtk/gtk.h gtk/gtkunixprint.h gtk/gtkx.h gdk/gdk.h gdk/gdkx.h gdk/x11/gdkx.h
    gdk/wayland/gdkwayland.h gdk-pixbuf/gdk-pixbuf.h pango/pango.h pango/pangocairo.h)
set(QSX_GTK_OWNERS "the GTK window system (src/platform/gtk) and the windows of qsx view \
(src/desktop)")
set(QSX_X11_HEADERS
    # Xlib (cairo's Xlib surface is among cairo's above)
    X11/X.h X11/Xlib.h X11/Xutil.h X11/Xatom.h X11/keysym.h X11/keysymdef.h X11/Xresource.h
    X11/Xos.h X11/Xproto.h X11/Xlibint.h X11/XKBlib.h X11/cursorfont.h X11/extensions/XShm.h
    X11/extensions/Xrender.h)
set(QSX_X11_OWNERS "the platform backend's X windows (src/platform/native/ui), where the plug-in \
draws in an X browser's socket,")

if(QSX_PLATFORM STREQUAL "win32")
  # On Windows the platform's own headers are the backend's alone, as the
  # libraries' are the native backend's: <windows.h> defines CreateWindow,
  # SendMessage, DrawText, TextOut, StartDoc and more as macros, which would
  # rename the platform layer's calls in every file that included it.
  list(APPEND QSX_LIBRARY_HEADERS windows.h winuser.h wingdi.h winspool.h commdlg.h objbase.h
              ole2.h objidl.h)
endif()

set(QSX_LIBRARY_HEADER_GUARDS ${PROJECT_BINARY_DIR}/library_header_guards)
# Stand-ins for `headers`, which are for `owners` alone.
function(qsx_library_header_guards owners)
  foreach(header IN LISTS ARGN)
    file(CONFIGURE OUTPUT ${QSX_LIBRARY_HEADER_GUARDS}/${header} @ONLY CONTENT
"// Stand-in for the library header <@header@> (made by cmake/LayerRule.cmake).
#error \"layer rule: <@header@> is a library header for @owners@ alone; \
the rest of the platform, the system folders, the front ends and the tests use platform/ headers and the standard library.\"
")
  endforeach()
endfunction()
qsx_library_header_guards("the platform backend (src/platform/${QSX_PLATFORM})"
                          ${QSX_LIBRARY_HEADERS})
qsx_library_header_guards("${QSX_GTK_OWNERS}" ${QSX_GTK_HEADERS})
qsx_library_header_guards("${QSX_X11_OWNERS}" ${QSX_X11_HEADERS})

# Keeps `target` off the library headers: they resolve to the stand-ins.
function(qsx_keep_off_library_headers target)
  target_include_directories(${target} BEFORE PRIVATE ${QSX_LIBRARY_HEADER_GUARDS})
endfunction()

# --- the layers of src/, held by the build ------------------------------------
# Every folder of src/ is a layer: a folder includes the headers of the folders
# it uses (directly or through another) and of those below the system, never of
# one beside or above it. Headers are named by their path from src/, and a
# target's own folder of stand-ins (one for each header it may not include)
# comes first on its include path: an include that goes the wrong way finds the
# stand-in, which stops the compilation with the rule.
set(QSX_LAYER_GUARDS ${PROJECT_BINARY_DIR}/layer_guards)
set_property(GLOBAL PROPERTY QSX_LAYERED_TARGETS)

# qsx_system_folder(NAME [USES FOLDER...] [PLATFORM PART...]): the target
# qsx_NAME from src/NAME/*.cpp. It links the targets of the system folders it
# uses (and through them theirs), the platform and base; it may include the
# headers of NAME/, of those folders, of base/ and of the platform's parts named
# (gdi, ui, storage, npapi, printing: only those its own files and the headers
# it includes need).
function(qsx_system_folder name)
  cmake_parse_arguments(ARG "" "" "USES;PLATFORM" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(qsx_${name} STATIC ${sources})
  target_link_libraries(qsx_${name} PUBLIC qsx_platform qsx_base)
  set(folders ${name})
  foreach(used IN LISTS ARG_USES)
    if(NOT TARGET qsx_${used})
      message(FATAL_ERROR "layer rule: ${name}/ uses ${used}/, which must be declared before it")
    endif()
    target_link_libraries(qsx_${name} PUBLIC qsx_${used})
    get_property(below GLOBAL PROPERTY QSX_LAYER_FOLDERS_${used})
    list(APPEND folders ${below})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(GLOBAL PROPERTY QSX_LAYER_FOLDERS_${name} ${folders})
  set(allowed base/)
  foreach(folder IN LISTS folders)
    list(APPEND allowed ${folder}/)
  endforeach()
  foreach(part IN LISTS ARG_PLATFORM)
    list(APPEND allowed platform/${part}/)
  endforeach()
  # What the message names: the folders below and the platform's parts.
  set(named ${allowed})
  list(REMOVE_ITEM named ${name}/)
  list(POP_BACK named last)
  list(JOIN named ", " uses)
  qsx_hold_layer(qsx_${name} "src/${name}/, which may use ${uses} and ${last}" ${allowed})
  qsx_keep_off_library_headers(qsx_${name})
endfunction()

# qsx_hold_layer(TARGET WHAT PREFIX...): TARGET may include only the headers of
# src/ whose paths start with one of PREFIX; WHAT says in the rule's message
# what the target is and may use. The stand-ins are written by
# qsx_write_layer_guards once every target is declared.
function(qsx_hold_layer target what)
  set_property(GLOBAL APPEND PROPERTY QSX_LAYERED_TARGETS ${target})
  set_property(GLOBAL PROPERTY QSX_LAYER_WHAT_${target} "${what}")
  set_property(GLOBAL PROPERTY QSX_LAYER_ALLOWED_${target} ${ARGN})
  target_include_directories(${target} BEFORE PRIVATE ${QSX_LAYER_GUARDS}/${target})
endfunction()

# Writes every layered target's stand-ins, afresh (a folder that may now use
# another keeps no stand-in of it).
function(qsx_write_layer_guards)
  file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.h)
  get_property(targets GLOBAL PROPERTY QSX_LAYERED_TARGETS)
  file(REMOVE_RECURSE ${QSX_LAYER_GUARDS})
  foreach(target IN LISTS targets)
    get_property(what GLOBAL PROPERTY QSX_LAYER_WHAT_${target})
    get_property(allowed GLOBAL PROPERTY QSX_LAYER_ALLOWED_${target})
    file(MAKE_DIRECTORY ${QSX_LAYER_GUARDS}/${target})
    foreach(header IN LISTS headers)
      set(permitted FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(permitted TRUE)
          break()
        endif()
      endforeach()
      if(NOT permitted)
        file(WRITE ${QSX_LAYER_GUARDS}/${target}/${header}
"// Stand-in for ${header} (made by cmake/LayerRule.cmake).
#error \"layer rule: ${header} is not for ${what}: a folder includes only what lies below it.\"
")
      endif()
    endforeach()
  endforeach()
endfunction()

# The tests of the rule (ctest -R LayerRule), in every build: each case
# compiles nothing but an include, with a target's include path, and passes
# when the compiler stops with the rule's message for that header.
function(qsx_add_layer_rule_tests)
  set(cases
      # An upward include: the player may not reach the document, nor the
      # document the view, nor anything below the front ends a front end.
      "qsx_player document/show_document.h"
      "qsx_document view/plugin_view.h"
      "qsx_text player/figure_player.h"
      "qsx_resources text/text_run.h"
      "qsx_print view/plugin_view.h"
      "qsx_view print/print_run.h"
      "qsx_module plugin/plugin_instance.h"
      "qsx_plugin module/viewer_module_app.h"
      "qsx_player cli/cli_common.h"
      "qsx_document module/viewer_module_app.h"
      "qsx_platform document/show_document.h"
      # The document knows neither windows nor printers.
      "qsx_document platform/ui/window_server.h"
      "qsx_document platform/printing/printer_dc.h"
      # The platform's backends are the platform's own.
      "qsx_player platform/native/gdi/cairo_device.h")
  # The libraries are the backend's alone.
  foreach(target IN ITEMS qsx_platform qsx_player qsx npqsx qsx_web)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(headers cairo.h fontconfig/fontconfig.h ft2build.h gsf/gsf.h cups/cups.h)
    if(QSX_PLATFORM STREQUAL "native")
      # The window systems' toolkits are their backends' alone.
      list(APPEND headers gtk/gtk.h gdk/gdk.h X11/Xlib.h cairo-xlib.h)
    endif()
    foreach(header IN LISTS headers)
      list(APPEND cases "${target} <${header}>")
    endforeach()
  endforeach()
  foreach(case IN LISTS cases)
    string(REPLACE " " ";" case "${case}")
    list(GET case 0 target)
    list(GET case 1 header)
    string(REGEX REPLACE "^<(.*)>$" "\\1" file "${header}")
    if(file STREQUAL header)
      set(expected "layer rule: ${file} is not for")
    else()
      set(expected "layer rule: <${file}>")
    endif()
    add_test(NAME LayerRule.${target}.${file}
             COMMAND ${CMAKE_CXX_COMPILER} -fsyntax-only -x c++
                     "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>"
                     -include ${file} /dev/null
             COMMAND_EXPAND_LISTS)
    set_tests_properties(LayerRule.${target}.${file} PROPERTIES
                         PASS_REGULAR_EXPRESSION "${expected}")
  endforeach()
endfunction()

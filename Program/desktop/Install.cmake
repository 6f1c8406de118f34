# `cmake --install` lays the program out as a desktop program:
#   bin/Kestrelon                         the program
#   lib/kestrelon/                        the platform runtime, the plug-in
#                                         libraries and their resource modules
#   share/kestrelon/                      the resource modules, the help pages
#                                         and the shared application data
#   share/applications/kestrelon.desktop  the menu entry
#   share/icons/hicolor/32x32/apps/       the program's icon
#   share/mime/packages/kestrelon.xml     the storyboard file type
# The installed program finds lib/kestrelon and share/kestrelon from its
# own place (see win::ModuleFolder and win::LibraryFolder).

set(kestrelon_libdir lib/kestrelon)
set(kestrelon_datadir share/kestrelon)

# The plug-in libraries: every shared module the Filters folders make.
set(kestrelon_plugins)
get_property(filter_dirs DIRECTORY ${PROJECT_SOURCE_DIR}/Filters PROPERTY SUBDIRECTORIES)
foreach(dir ${filter_dirs})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
      list(APPEND kestrelon_plugins ${target})
    endif()
  endforeach()
endforeach()

set_target_properties(Kestrelon PROPERTIES INSTALL_RPATH "$ORIGIN/../${kestrelon_libdir}")
set_target_properties(kestrelon_platform ${kestrelon_plugins} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS Kestrelon RUNTIME DESTINATION bin)
install(TARGETS kestrelon_platform LIBRARY DESTINATION ${kestrelon_libdir})
install(TARGETS ${kestrelon_plugins} LIBRARY DESTINATION ${kestrelon_libdir})
# A plug-in's own resource module (its property pages) lies beside it.
foreach(plugin ${kestrelon_plugins})
  install(FILES $<TARGET_FILE_DIR:${plugin}>/$<TARGET_FILE_BASE_NAME:${plugin}>.kres
    DESTINATION ${kestrelon_libdir} OPTIONAL)
endforeach()

foreach(module reslang ResNoTrans ResBmp Kestrelon)
  install(FILES ${CMAKE_BINARY_DIR}/bin/${module}.kres DESTINATION ${kestrelon_datadir})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/bin/LibUI DESTINATION ${kestrelon_datadir})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/help/ DESTINATION ${kestrelon_datadir})
# The shared application data the first run copies for each user: the
# default storyboards and the capture and production templates.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/QOR DESTINATION ${kestrelon_datadir})

# The icon theme's picture of the program's own icon.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kestrelon_icon_png ${CMAKE_CURRENT_BINARY_DIR}/desktop/kestrelon.png)
add_custom_command(OUTPUT ${kestrelon_icon_png}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/desktop/IconPng.py
          ${CMAKE_BINARY_DIR}/Resources/Program/128.ico ${kestrelon_icon_png}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/IconPng.py kestrelon_resources_Kestrelon
  COMMENT "Drawing the desktop icon from the program's icon"
  VERBATIM)
add_custom_target(kestrelon_desktop_icon ALL DEPENDS ${kestrelon_icon_png})
install(FILES ${kestrelon_icon_png} DESTINATION share/icons/hicolor/32x32/apps)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/kestrelon.xml DESTINATION share/mime/packages)
# The menu entry names the installed program by its full path, wherever the
# installation is put (DESTDIR included in the file's place, not its text).
install(CODE "
  set(KESTRELON_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/Kestrelon\")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/kestrelon.desktop.in
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/kestrelon.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/kestrelon.desktop\")
")

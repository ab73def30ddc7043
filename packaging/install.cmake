# The installed layout on Linux. The program looks for its help file, icon and driver libraries
# beside itself, so they share one private folder; bin/tavrel is a small launcher that picks the
# Linux sensors driver unless told otherwise.
set(TAVREL_PROGRAM_DIR lib/tavrel)
set(TAVREL_DOC_DIR share/doc/tavrel)
set(TAVREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

if(TARGET tavrel)
  configure_file(${TAVREL_PACKAGING_DIR}/icons/tavrel-256.png ${CMAKE_BINARY_DIR}/bin/tavrel.png COPYONLY)
  install(TARGETS tavrel RUNTIME DESTINATION ${TAVREL_PROGRAM_DIR})
  install(FILES help/tavrel.html DESTINATION ${TAVREL_PROGRAM_DIR})
  install(FILES ${TAVREL_PACKAGING_DIR}/icons/tavrel-256.png DESTINATION ${TAVREL_PROGRAM_DIR} RENAME tavrel.png)
  install(PROGRAMS ${TAVREL_PACKAGING_DIR}/tavrel-launcher.sh DESTINATION bin RENAME tavrel)
  install(FILES ${TAVREL_PACKAGING_DIR}/tavrel.desktop DESTINATION share/applications)
  install(FILES ${TAVREL_PACKAGING_DIR}/icons/tavrel.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${TAVREL_PACKAGING_DIR}/icons/tavrel-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tavrel.png)
  endforeach()
  # The unit names absolute paths, so it is written at install time, when the prefix is known, and
  # straight into the destination: installs into different prefixes may run at the same time.
  install(CODE "
    set(TAVREL_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${TAVREL_PROGRAM_DIR}\")
    set(TAVREL_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${TAVREL_DOC_DIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/tavrel.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${TAVREL_PACKAGING_DIR}/tavrel.service.in\" \"\${unit}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
  ")
  install(FILES README.md docs/web-template-sample.html DESTINATION ${TAVREL_DOC_DIR})
  install(FILES help/screenshot.png DESTINATION ${TAVREL_DOC_DIR}/help)
endif()
foreach(driver tavrel_sim tavrel_linux_sensors)
  if(TARGET ${driver})
    install(TARGETS ${driver} LIBRARY DESTINATION ${TAVREL_PROGRAM_DIR})
  endif()
endforeach()
# Lets the user at the seat and the group plugdev read the supported USB sticks without root.
if(TARGET tavrel_linux_sensors)
  install(FILES ${TAVREL_PACKAGING_DIR}/70-tavrel-usb-sticks.rules DESTINATION lib/udev/rules.d)
endif()

set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR Quarvenn)
set(CPACK_PACKAGE_CONTACT "Quarvenn Tavrel team <tavrel@quarvenn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Room climate monitor for a temperature and humidity sensor")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install-time prefix must be /usr, not the staging folder, for the paths in the unit file.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so the library scan cannot see them: the window system plugins and the font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
include(CPack)

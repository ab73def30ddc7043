# The installed layout on Windows: one folder with tavrel.exe, the Qt DLLs and plugins it loads,
# libmosquitto with its licences, the simulated probe driver and the help file. The probe maker's
# RododiRover.dll goes beside tavrel.exe. There is no windeployqt on the build machine, so the set
# is named here.
set(TAVREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

if(TARGET tavrel)
  install(TARGETS tavrel RUNTIME DESTINATION .)
  if(TARGET Qt6::Core)
    foreach(module Core Gui Widgets Network)
      install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
    endforeach()
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
    if(TARGET Qt6::QWindowsVistaStylePlugin)
      install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
    endif()
  endif()
  if(TARGET tavrel_libmosquitto)
    install(FILES $<TARGET_FILE:tavrel_libmosquitto> DESTINATION .)
    install(DIRECTORY ${TAVREL_MOSQUITTO_PREFIX}/licenses/ DESTINATION licenses)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/help/tavrel.html DESTINATION .)
  if(TAVREL_CHM)
    install(FILES ${TAVREL_CHM} DESTINATION .)
  endif()
endif()
if(TARGET tavrel_sim)
  install(TARGETS tavrel_sim RUNTIME DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME Tavrel)
set(CPACK_PACKAGE_VENDOR Quarvenn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Room climate monitor for a temperature and humidity probe")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tavrel-${PROJECT_VERSION}-win64-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tavrel)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tavrel)
# The project has no licence text of its own to agree to: no licence page rather than CPack's
# placeholder.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_GENERATOR NSIS)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Tavrel)
set(CPACK_NSIS_DISPLAY_NAME Tavrel)
set(CPACK_NSIS_INSTALLED_ICON_NAME tavrel.exe)
set(CPACK_NSIS_MUI_ICON ${TAVREL_PACKAGING_DIR}/windows/tavrel.ico)
set(CPACK_NSIS_MUI_UNIICON ${TAVREL_PACKAGING_DIR}/windows/tavrel.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The program lies in the folder itself. CPack's own shortcut and finish-page entries
# (CPACK_PACKAGE_EXECUTABLES, CPACK_NSIS_MUI_FINISHPAGE_RUN) put it below bin\, so both are
# written here.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Tavrel.lnk" "$INSTDIR\tavrel.exe"]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\Tavrel.lnk"]=])
# A 64-bit installer: the program is 64-bit, and a 64-bit Wine without its 32-bit half can run it.
# The uninstaller also removes the maker's key (HKLM\Software\Quarvenn) when Tavrel's was its
# last.
set(CPACK_NSIS_DEFINES [=[
Target amd64-unicode
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavrel.exe"
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "Software\Quarvenn"
FunctionEnd]=])
# The probe maker's driver, which the user put beside tavrel.exe, is no file of the installer's: the
# uninstaller asks before it removes it. A silent uninstall, also the one before an upgrade, keeps
# it, and with it the folder.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  IfFileExists "$INSTDIR\RododiRover.dll" 0 tavrel_no_driver
    MessageBox MB_YESNO|MB_ICONQUESTION "$(TAVREL_REMOVE_DRIVER)" /SD IDNO IDNO tavrel_no_driver
    Delete "$INSTDIR\RododiRover.dll"
  tavrel_no_driver:]=])

# Replaces `from` by `to` in the variable named `var`; a text that is not there stops the build.
function(tavrel_edit var from to)
  string(FIND "${${var}}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS template of CMake ${CMAKE_VERSION} has no\n  ${from}\n"
                        "any more: packaging/windows.cmake must learn where its English texts are now.")
  endif()
  string(REPLACE "${from}" "${to}" edited "${${var}}")
  set(${var} "${edited}" PARENT_SCOPE)
endfunction()

# One language per run: the installer speaks the language of the user's Windows through NSIS's own
# texts, but CPack's template asks "... is already installed. Do you want to uninstall ..." and says
# "Uninstall failed." in English. A copy of the template asks them through language strings, which
# windows/languages.nsh gives (with the uninstaller's question above) for every language the
# template offers; CPack finds the copy first on its module path.
function(tavrel_nsis_template)
  set(template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
  set(languages ${TAVREL_PACKAGING_DIR}/windows/languages.nsh)
  file(READ ${template} text)
  file(READ ${languages} strings)
  tavrel_edit(
    text [=["@CPACK_NSIS_PACKAGE_NAME@ is already installed. $\n$\nDo you want to uninstall the old version before installing the new one?"]=]
    [=["$(TAVREL_ALREADY_INSTALLED)"]=])
  tavrel_edit(text [=[MessageBox MB_OK|MB_ICONSTOP "Uninstall failed."]=]
              [=[MessageBox MB_OK|MB_ICONSTOP "$(TAVREL_UNINSTALL_FAILED)"]=])
  # Language strings need their languages loaded: after the list, before the reserved files.
  tavrel_edit(text [=[;Reserve Files]=] "!include /CHARSET=UTF8 \"${languages}\"\n\n;Reserve Files")
  string(REGEX MATCHALL "MUI_LANGUAGE \"[A-Za-z]+\"" offered "${text}")
  foreach(entry ${offered})
    string(REGEX REPLACE "MUI_LANGUAGE \"([A-Za-z]+)\"" "\\1" language "${entry}")
    string(TOUPPER ${language} id)
    foreach(name TAVREL_ALREADY_INSTALLED TAVREL_UNINSTALL_FAILED TAVREL_REMOVE_DRIVER)
      string(FIND "${strings}" "LangString ${name} \${LANG_${id}} " at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${languages} has no ${name} in ${language}, a language the installer offers")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/nsis-template/NSIS.template.in "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template} ${languages})
endfunction()
tavrel_nsis_template()
set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis-template ${CMAKE_MODULE_PATH})
# The NSIS snippets above hold quotes and backslashes that must reach the script as written.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

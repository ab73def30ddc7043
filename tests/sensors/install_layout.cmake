# Installs the build into a fresh prefix and checks what a desktop, systemd and the launcher need.
# Arguments: BUILD_DIR, PREFIX, DESKTOP_FILE_VALIDATE.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("cmake --install failed:\n" ${out})
endif()

set(program_dir ${PREFIX}/lib/tavrel)
foreach(file
    bin/tavrel
    lib/tavrel/tavrel lib/tavrel/tavrel.html lib/tavrel/tavrel.png
    lib/tavrel/libtavrel_sim.so lib/tavrel/libtavrel_linux_sensors.so
    share/applications/tavrel.desktop
    share/icons/hicolor/scalable/apps/tavrel.svg
    share/icons/hicolor/48x48/apps/tavrel.png
    share/icons/hicolor/128x128/apps/tavrel.png
    share/icons/hicolor/256x256/apps/tavrel.png
    lib/systemd/user/tavrel.service
    lib/udev/rules.d/70-tavrel-usb-sticks.rules
    share/doc/tavrel/README.md)
  if(NOT EXISTS ${PREFIX}/${file})
    fail("not installed: " ${file})
  endif()
endforeach()
file(READ ${PREFIX}/lib/udev/rules.d/70-tavrel-usb-sticks.rules installed_rules)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../packaging/70-tavrel-usb-sticks.rules source_rules)
if(NOT installed_rules STREQUAL source_rules)
  fail("the installed udev rules differ from packaging/70-tavrel-usb-sticks.rules")
endif()
foreach(program bin/tavrel lib/tavrel/tavrel)
  execute_process(COMMAND test -x ${PREFIX}/${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("not executable: " ${program})
  endif()
endforeach()

if(NOT DESKTOP_FILE_VALIDATE)
  fail("desktop-file-validate not found: install the Debian package desktop-file-utils")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/tavrel.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  fail("desktop-file-validate: " ${out})
endif()

file(READ ${PREFIX}/lib/systemd/user/tavrel.service unit)
foreach(line
    "ExecStart=${program_dir}/tavrel /H"
    "Environment=QT_QPA_PLATFORM=offscreen"
    "Environment=TAVREL_DRIVER=${program_dir}/libtavrel_linux_sensors.so"
    "WantedBy=default.target")
  string(FIND "${unit}" "\n${line}\n" at)
  if(at EQUAL -1)
    fail("the unit lacks the line " ${line} ":\n" ${unit})
  endif()
endforeach()

# The launcher, reached through a link as from a desktop's PATH, in front of a stand-in program
# that prints the driver it was given.
set(fake ${PREFIX}/launcher-check)
file(REMOVE_RECURSE ${fake})
file(MAKE_DIRECTORY ${fake}/bin ${fake}/lib/tavrel ${fake}/elsewhere)
file(COPY ${PREFIX}/bin/tavrel DESTINATION ${fake}/bin)
file(WRITE ${fake}/lib/tavrel/tavrel "#!/bin/sh\necho \"\${TAVREL_DRIVER:-unset}|$*\"\n")
file(CHMOD ${fake}/lib/tavrel/tavrel PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CREATE_LINK ${fake}/bin/tavrel ${fake}/elsewhere/tavrel SYMBOLIC)
set(sensors "${fake}/bin/../lib/tavrel/libtavrel_linux_sensors.so")
# case: environment (LANG=C: TAVREL_DRIVER unset) ; vendor library beside the program ; expected
# output. An empty TAVREL_DRIVER counts as unset, as the program itself treats it.
foreach(case
    "LANG=C;no;${sensors}|/H"
    "TAVREL_DRIVER=;no;${sensors}|/H"
    "TAVREL_DRIVER=/opt/probe/libRododiRover.so;no;/opt/probe/libRododiRover.so|/H"
    "LANG=C;yes;unset|/H")
  list(GET case 0 env)
  list(GET case 1 vendor)
  list(GET case 2 expected)
  if(vendor)
    file(TOUCH ${fake}/lib/tavrel/libRododiRover.so)
  else()
    file(REMOVE ${fake}/lib/tavrel/libRododiRover.so)
  endif()
  execute_process(COMMAND env -u TAVREL_DRIVER ${env} ${fake}/elsewhere/tavrel /H
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    fail("launcher with '" ${env} "', vendor library " ${vendor} ": got '" ${out} ${err} "', expected '" ${expected} "'")
  endif()
endforeach()
file(REMOVE_RECURSE ${fake})

# Builds the Debian package and checks that it installs below /usr, names /usr in its unit and
# depends on what the program loads at run time.
# Arguments: BUILD_DIR, OUT_DIR, CPACK.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE ${OUT_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${OUT_DIR}/*.deb)
list(LENGTH debs found)
if(NOT rc EQUAL 0 OR NOT found EQUAL 1)
  fail("cpack -G DEB failed:\n" ${out})
endif()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("dpkg-deb -c failed")
endif()
foreach(file usr/bin/tavrel usr/lib/tavrel/tavrel usr/lib/tavrel/libtavrel_linux_sensors.so
             usr/lib/systemd/user/tavrel.service usr/share/applications/tavrel.desktop
             usr/lib/udev/rules.d/70-tavrel-usb-sticks.rules)
  string(FIND "${listing}" " ./${file}\n" at)
  if(at EQUAL -1)
    fail("the package lacks /" ${file} ":\n" ${listing})
  endif()
endforeach()
string(FIND "${listing}" "/usr/local/" at)
if(NOT at EQUAL -1)
  fail("the package installs below /usr/local:\n" ${listing})
endif()

execute_process(COMMAND sh -c "dpkg-deb --fsys-tarfile \"$1\" | tar -xO ./usr/lib/systemd/user/tavrel.service" sh
                        ${debs} OUTPUT_VARIABLE unit)
string(FIND "${unit}" "\nExecStart=/usr/lib/tavrel/tavrel /H\n" at)
if(at EQUAL -1)
  fail("the packaged unit does not start /usr/lib/tavrel/tavrel:\n" ${unit})
endif()

execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends)
foreach(package qt6-qpa-plugins libqt6widgets6 libqt6network6)
  string(FIND "${depends}" "${package}" at)
  if(at EQUAL -1)
    fail("the package does not depend on " ${package} ": " ${depends})
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT_DIR})

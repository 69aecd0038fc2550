# Runs `cmake --install BUILD_DIR --prefix PREFIX` into an empty scratch prefix and checks what a
# desktop reads from it: the program, a desktop entry that desktop-file-validate accepts and that
# opens the project types and the pictures the editor reads with the installed program named by
# its full path (so that it starts whether or not PREFIX/bin is on PATH), its icon at every size,
# the project file types known to shared-mime-info, and the notices and licence texts of the
# third-party pieces in share/doc/velunatrix, byte for byte those beside the assets and the
# vendored sources. Then the entry's Exec for a prefix with a space in its name, and for a staged
# package install (DESTDIR), which names the program where the package puts it.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()
get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

# The Exec line of an installed entry, or "" when the entry is missing.
function(entry_exec entry out)
  set(exec "")
  if(EXISTS "${entry}")
    file(STRINGS "${entry}" lines REGEX "^Exec=")
    list(GET lines 0 exec)
  endif()
  set(${out} "${exec}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(share "${PREFIX}/share")
set(entry "${share}/applications/velunatrix.desktop")
foreach(f bin/velunatrix share/applications/velunatrix.desktop share/mime/packages/velunatrix.xml
          share/icons/hicolor/scalable/apps/velunatrix.svg)
  if(NOT EXISTS "${PREFIX}/${f}")
    fail("${f} is not installed")
  endif()
endforeach()
foreach(size 16 24 32 48 64 128 256)
  set(icon "${share}/icons/hicolor/${size}x${size}/apps/velunatrix.png")
  if(NOT EXISTS "${icon}")
    fail("no ${size}x${size} icon")
    continue()
  endif()
  # The PNG's own width and height (IHDR, big-endian at bytes 16 and 20) match its folder.
  file(READ "${icon}" ihdr OFFSET 16 LIMIT 8 HEX)
  math(EXPR want "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${want}" 2 -1 want)
  string(LENGTH "${want}" n)
  math(EXPR pad "8 - ${n}")
  string(REPEAT "0" ${pad} zeros)
  string(TOLOWER "${zeros}${want}${zeros}${want}" want)
  if(NOT ihdr STREQUAL want)
    fail("the ${size}x${size} icon is ${ihdr} (width and height in hex)")
  endif()
endforeach()

find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
  fail("desktop-file-validate is missing (scripts/install-deps.sh installs desktop-file-utils)")
elseif(EXISTS "${entry}")
  execute_process(COMMAND ${VALIDATE} "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    fail("desktop-file-validate: ${out}")
  endif()
endif()

if(EXISTS "${entry}")
  file(STRINGS "${entry}" lines)
  foreach(want "Name=Velunatrix" "GenericName=Photo Editor" "Icon=velunatrix"
          "Categories=Graphics;2DGraphics;RasterGraphics;")
    if(NOT want IN_LIST lines)
      fail("the entry has no line ${want}")
    endif()
  endforeach()
  set(types "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^MimeType=(.*)$")
      set(types "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(type application/x-velunatrix-project application/x-velunatrix-legacy-project image/png image/jpeg
          image/webp image/gif image/bmp image/tiff)
    if(NOT types MATCHES "(^|;)${type};")
      fail("MimeType does not list ${type}: '${types}'")
    endif()
  endforeach()
endif()

entry_exec("${entry}" exec)
if(NOT exec STREQUAL "Exec=\"${PREFIX}/bin/velunatrix\" %F")
  fail("the entry does not name the installed program by its full path: '${exec}'")
endif()

# Every notice and licence file beside the assets and the vendored sources is installed whole,
# in the folder it has there.
set(doc "${share}/doc/velunatrix")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/assets" "${SOURCE_DIR}/assets/*")
file(GLOB_RECURSE vendored RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/third_party/*")
set(wanted "")
foreach(f ${sources})
  list(APPEND wanted "${f}=assets/${f}")
endforeach()
foreach(f ${vendored})
  list(APPEND wanted "${f}=${f}")
endforeach()
list(FILTER wanted INCLUDE REGEX "(^|/)(NOTICE|LICENSE|COPYING)[^/=]*=")
foreach(pair ${wanted})
  string(REGEX MATCH "^[^=]+" name "${pair}")
  string(REGEX REPLACE "^[^=]+=" "" from "${pair}")
  if(NOT EXISTS "${doc}/${name}")
    fail("share/doc/velunatrix/${name} is not installed")
    continue()
  endif()
  file(SHA256 "${doc}/${name}" got)
  file(SHA256 "${SOURCE_DIR}/${from}" want)
  if(NOT got STREQUAL want)
    fail("share/doc/velunatrix/${name} differs from ${from}")
  endif()
endforeach()
foreach(must fonts/NOTICE.md fonts/LICENSE-Apache-2.0.txt samples/NOTICE.md samples/LICENSE-CC-BY-4.0.txt
        samples/LICENSE-CC-BY-SA-3.0.txt samples/LICENSE-GPL-2.txt third_party/imgui/LICENSE.txt
        third_party/libdeflate/COPYING)
  if(NOT EXISTS "${doc}/${must}")
    fail("share/doc/velunatrix/${must} is not installed")
  endif()
endforeach()

# update-mime-database ran at install: both project types are known in the prefix.
foreach(type x-velunatrix-project x-velunatrix-legacy-project)
  if(NOT EXISTS "${share}/mime/application/${type}.xml")
    fail("shared-mime-info does not know application/${type}")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")

# A prefix whose name holds a space: the path is quoted in Exec.
set(spaced "${PREFIX} with space")
file(REMOVE_RECURSE "${spaced}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${spaced}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
entry_exec("${spaced}/share/applications/velunatrix.desktop" exec)
if(NOT rc EQUAL 0)
  fail("cmake --install into '${spaced}' failed: ${out}")
elseif(NOT exec STREQUAL "Exec=\"${spaced}/bin/velunatrix\" %F")
  fail("with a space in the prefix, Exec is '${exec}'")
endif()
file(REMOVE_RECURSE "${spaced}")

# A package build stages the files under DESTDIR; Exec names the program where the package puts it.
set(stage "${PREFIX}-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
entry_exec("${stage}/usr/share/applications/velunatrix.desktop" exec)
if(NOT rc EQUAL 0)
  fail("cmake --install with DESTDIR failed: ${out}")
elseif(NOT exec STREQUAL "Exec=\"/usr/bin/velunatrix\" %F")
  fail("staged under DESTDIR, Exec is '${exec}'")
endif()
if(NOT EXISTS "${stage}/usr/share/doc/velunatrix/fonts/NOTICE.md")
  fail("staged under DESTDIR, the notices are not in usr/share/doc/velunatrix")
endif()
file(REMOVE_RECURSE "${stage}")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "the installed files are not what a desktop needs:\n${failures}")
endif()
message(STATUS "installed and checked: program, desktop entry, icons, file types, notices")

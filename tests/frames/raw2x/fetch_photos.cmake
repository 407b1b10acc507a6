# cmake -DPHOTO_DIR=<dir/> -DPHOTOS=<a.png,b.png> -P fetch_photos.cmake
# Downloads python3-skimage's package (not installed: its Python side is of
# no use here), unpacks it beside PHOTO_DIR and copies the named files of its
# data folder there. A package list older than the archive's cannot find
# the file any more, so a failed download refreshes the lists once. The
# download goes to a folder of the build, which apt's own unprivileged user
# may not be able to write to, so apt keeps the user it runs as.
string(REPLACE "," ";" photos "${PHOTOS}")
set(work "${PHOTO_DIR}package")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(download result)
  execute_process(COMMAND apt-get -o APT::Sandbox::User=root download python3-skimage WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  set(${result} ${rc} PARENT_SCOPE)
endfunction()

download(rc)
if(NOT rc EQUAL 0)
  execute_process(COMMAND apt-get update -qq)
  download(rc)
endif()
file(GLOB deb "${work}/python3-skimage_*.deb")
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "apt-get download python3-skimage failed: the photographs cannot be had")
endif()
execute_process(COMMAND dpkg -x "${deb}" "${work}/root" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg -x ${deb} failed")
endif()
file(GLOB_RECURSE files "${work}/root/*")
list(FILTER files INCLUDE REGEX "/skimage/data/[^/]+$")
foreach(photo IN LISTS photos)
  set(found "")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL photo)
      set(found "${file}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "python3-skimage has no data file ${photo}")
  endif()
  file(COPY "${found}" DESTINATION "${PHOTO_DIR}")
endforeach()
file(REMOVE_RECURSE "${work}")

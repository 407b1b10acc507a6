# Colour photographs for the conversion's quality test and benchmark, from a
# Debian package's data folder (python3-skimage ships them): the package is
# fetched with apt-get download and unpacked with dpkg -x when the build
# first needs the files, into ${ORVEX_PHOTO_DIR}. Nothing is fetched while a
# test or benchmark runs, and nothing is committed.
#   include(this file) then add_dependencies(<target> orvex_photos)
set(ORVEX_PHOTO_DIR "${CMAKE_BINARY_DIR}/photos/")
set(ORVEX_PHOTO_FILES chelsea.png motorcycle_left.png)

if(NOT TARGET orvex_photos)
  set(photo_outputs "")
  foreach(photo IN LISTS ORVEX_PHOTO_FILES)
    list(APPEND photo_outputs "${ORVEX_PHOTO_DIR}${photo}")
  endforeach()
  string(REPLACE ";" "," photo_list "${ORVEX_PHOTO_FILES}")
  add_custom_command(OUTPUT ${photo_outputs}
    COMMAND "${CMAKE_COMMAND}" -DPHOTO_DIR=${ORVEX_PHOTO_DIR} -DPHOTOS=${photo_list}
            -P "${CMAKE_CURRENT_LIST_DIR}/fetch_photos.cmake"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fetch_photos.cmake"
    COMMENT "Fetching the test photographs into ${ORVEX_PHOTO_DIR}"
    VERBATIM)
  add_custom_target(orvex_photos DEPENDS ${photo_outputs})
endif()

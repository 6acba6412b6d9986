# Fetches one Debian source package at an exact version and unpacks it with Debian's patches
# applied: cmake -DPACKAGE=libarchive -DVERSION=3.6.2-1+deb12u5 -DDOWNLOADS=dir
# -DSOURCE_DIR=dir -P debian_source.cmake
#
# apt-get source checks every file against the signed package lists, and dpkg-source -x checks
# them against the .dsc and applies the patch series. It needs a deb-src entry for the suites
# (scripts/install-deps.sh adds one) but no root. A version the mirror no longer serves is an
# error that says which pin to move.
foreach(argument PACKAGE VERSION DOWNLOADS SOURCE_DIR)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "debian_source.cmake: ${argument} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${DOWNLOADS})
# The .dsc is named after the version without its epoch ("1:1.2.13" -> "1.2.13").
string(REGEX REPLACE "^[0-9]+:" "" file_version "${VERSION}")
set(dsc ${DOWNLOADS}/${PACKAGE}_${file_version}.dsc)
if(NOT EXISTS ${dsc})
  execute_process(
    COMMAND apt-get source --download-only -q ${PACKAGE}=${VERSION}
    WORKING_DIRECTORY ${DOWNLOADS}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS ${dsc})
    message(FATAL_ERROR
      "Debian's source package ${PACKAGE} ${VERSION} could not be fetched. When the mirror "
      "no longer serves that version, move its pin in cmake/third_party.cmake to one that "
      "`apt-cache showsrc ${PACKAGE}` lists and that `apt-get source --download-only` can "
      "fetch; without deb-src entries, run scripts/install-deps.sh.\napt-get said:\n${output}")
  endif()
endif()

# dpkg-source wants a folder that does not exist yet; the one ExternalProject made is empty.
file(REMOVE_RECURSE ${SOURCE_DIR})
execute_process(
  COMMAND dpkg-source --quiet -x ${dsc} ${SOURCE_DIR}
  WORKING_DIRECTORY ${DOWNLOADS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-source could not unpack ${dsc}:\n${output}")
endif()

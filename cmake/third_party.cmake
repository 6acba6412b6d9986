# libarchive and the compression libraries it reads with, built from Debian's source
# packages for the targets Debian ships no libraries for: 32-bit Windows (mingw-w64) and the
# web page (emscripten). Each is pinned to an exact version of its Debian source package,
# fetched and unpacked under this build folder (cmake/debian_source.cmake) and built static,
# the library alone (no programs, tests or shared libraries), as an external project with the
# same toolchain as this build.
#
# Defines l2bi_libarchive, an interface target that carries libarchive's headers and every
# library it needs, in link order.
include(ExternalProject)

# The pins: the versions the mirror serves (`apt-cache showsrc NAME` lists more; the
# bookworm-security versions of zlib and libzstd are listed but not served, so those two
# are bookworm's own). The host links Debian's binary packages of the same sources.
# (libarchive's own pin, L2BI_LIBARCHIVE_VERSION, is set in the top CMakeLists.txt: the host's
# tests take libarchive's test archives from the same source package.)
set(L2BI_ZLIB_VERSION 1:1.2.13.dfsg-1)
set(L2BI_BZIP2_VERSION 1.0.8-5)
set(L2BI_XZ_VERSION 5.4.1-1+deb12u2)
set(L2BI_ZSTD_VERSION 1.5.4+dfsg2-5)
set(L2BI_NETTLE_VERSION 3.8.1-2)  # the page's SHA-256 only; the host links Debian's libnettle

set(tp ${CMAKE_BINARY_DIR}/archive_libraries)
set(tp_include ${tp}/include)
set(tp_lib ${tp}/lib)
file(MAKE_DIRECTORY ${tp_include} ${tp_lib})

if(EMSCRIPTEN)
  # Only what the page reads: zip (deflate) and 7z (LZMA, LZMA2, bzip2, deflate).
  set(tp_libraries zlib bzip2 xz)
  set(tp_build_type MinSizeRel)
  # The decoders are built for speed all the same: a solid 7z is unpacked through to its end
  # at their pace (on a quiet machine, a second reading of one took 1.20 times bsdtar's time
  # where built for size it took 1.26). They add 15 KB to the archive module, which is loaded
  # only when an archive is given.
  set(tp_decoder_args -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
else()
  set(tp_libraries zlib bzip2 xz zstd)
  set(tp_build_type Release)
  set(tp_decoder_args)
endif()

set(tp_cmake_args
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${tp_build_type}
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
  -Wno-dev)

# The answers of the projects' compiler checks for this compiler, saved from a configure
# with it (cmake/third_party/save_checks.cmake) and given to the next as an initial cache:
# libarchive alone makes over 400 checks, each of which links a program, and emscripten takes
# seconds for every link (through Python and Node.js). Save them again after moving a pin.
if(EMSCRIPTEN)
  set(tp_checks ${PROJECT_SOURCE_DIR}/cmake/third_party/checks/emscripten)
else()
  set(tp_checks ${PROJECT_SOURCE_DIR}/cmake/third_party/checks/mingw-i686)
endif()

# ExternalProject_Add for one Debian source package: fetched and unpacked by
# debian_source.cmake into a folder named after its version (a new pin is a new folder),
# configured with `tp_cmake_args`, the saved answers of its checks and ARGN's CMAKE_ARGS,
# built with the BUILD_COMMAND given. Each is generated for make, as its authors build it,
# whatever generator the project uses: under Ninja, xz's tool links and libarchive's two
# libraries of one name (both static under Emscripten) are rules Ninja refuses.
function(l2bi_debian_project name package version)
  string(REGEX REPLACE "[:+~]" "_" folder "${name}-${version}")
  set(checks)
  if(EXISTS ${tp_checks}/${name}.cmake)
    set(checks -C ${tp_checks}/${name}.cmake)
  endif()
  ExternalProject_Add(l2bi_ep_${name}
    PREFIX ${tp}
    SOURCE_DIR ${tp}/src/${folder}
    BINARY_DIR ${tp}/build/${folder}
    STAMP_DIR ${tp}/stamp/${folder}
    TMP_DIR ${tp}/tmp/${folder}
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DVERSION=${version}
      -DDOWNLOADS=${tp}/downloads -DSOURCE_DIR=<SOURCE_DIR>
      -P ${PROJECT_SOURCE_DIR}/cmake/debian_source.cmake
    UPDATE_COMMAND ""
    CMAKE_GENERATOR "Unix Makefiles"
    CMAKE_ARGS ${checks} ${tp_cmake_args}
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON
    ${ARGN})
endfunction()

# zlib and bzip2 with build files of our own (cmake/third_party/): their own build the
# programs and shared libraries too, or only for the host.
l2bi_debian_project(zlib zlib ${L2BI_ZLIB_VERSION}
  CMAKE_ARGS ${tp_decoder_args}
  PATCH_COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/third_party/zlib/CMakeLists.txt <SOURCE_DIR>
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/zlib.h <SOURCE_DIR>/zconf.h ${tp_include}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libz.a ${tp_lib}/libz.a
  BUILD_BYPRODUCTS ${tp_lib}/libz.a)

l2bi_debian_project(bzip2 bzip2 ${L2BI_BZIP2_VERSION}
  CMAKE_ARGS ${tp_decoder_args}
  PATCH_COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/third_party/bzip2/CMakeLists.txt <SOURCE_DIR>
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/bzlib.h ${tp_include}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libbz2.a ${tp_lib}/libbz2.a
  BUILD_BYPRODUCTS ${tp_lib}/libbz2.a)

# liblzma alone (not xz or xzdec).
l2bi_debian_project(xz xz-utils ${L2BI_XZ_VERSION}
  CMAKE_ARGS ${tp_decoder_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target liblzma --parallel
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/src/liblzma/api/lzma.h ${tp_include}
    COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/src/liblzma/api/lzma ${tp_include}/lzma
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/liblzma.a ${tp_lib}/liblzma.a
  BUILD_BYPRODUCTS ${tp_lib}/liblzma.a)

set(archive_depends l2bi_ep_zlib l2bi_ep_bzip2 l2bi_ep_xz)
set(archive_libraries ${tp_lib}/libarchive.a ${tp_lib}/libzstd.a ${tp_lib}/liblzma.a
  ${tp_lib}/libbz2.a ${tp_lib}/libz.a)
if(zstd IN_LIST tp_libraries)
  # libzstd's static library alone, single-threaded, without the decoders of the format's
  # pre-1.0 versions.
  l2bi_debian_project(zstd libzstd ${L2BI_ZSTD_VERSION}
    SOURCE_SUBDIR build/cmake
    CMAKE_ARGS -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON
      -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target libzstd_static --parallel
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/lib/zstd.h <SOURCE_DIR>/lib/zstd_errors.h
        ${tp_include}
      COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/lib/libzstd.a ${tp_lib}/libzstd.a
    BUILD_BYPRODUCTS ${tp_lib}/libzstd.a)
  list(APPEND archive_depends l2bi_ep_zstd)
  set(archive_zstd -DENABLE_ZSTD=ON -DZSTD_INCLUDE_DIR=${tp_include}
    -DZSTD_LIBRARY=${tp_lib}/libzstd.a)
else()
  list(REMOVE_ITEM archive_libraries ${tp_lib}/libzstd.a)
  set(archive_zstd -DENABLE_ZSTD=OFF)
endif()

# libarchive's static library alone, reading with the libraries above and nothing else from
# the system: no crypto library (entries are never decrypted here: an encrypted one is
# reported as such), no iconv (names are kept as the archive stores them), no XML (xar is
# not read), no ACLs or extended attributes (nothing is written to disk), no regular
# expressions (no entries are picked by pattern).
set(archive_c_flags "")
if(WIN32)
  # The static libraries' headers, included as such (see cmake/third_party/bzip2).
  set(archive_c_flags "-DBZ_EXPORT -DLZMA_API_STATIC")
  set(archive_archive libarchive_static.a)
else()
  set(archive_archive libarchive.a)
endif()
l2bi_debian_project(libarchive libarchive ${L2BI_LIBARCHIVE_VERSION}
  DEPENDS ${archive_depends}
  CMAKE_ARGS
    "-DCMAKE_C_FLAGS=${archive_c_flags}"
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF
    -DENABLE_INSTALL=OFF -DENABLE_WERROR=OFF
    -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBXML2=OFF
    -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DENABLE_XATTR=OFF
    -DENABLE_ACL=OFF -DENABLE_ICONV=OFF -DPOSIX_REGEX_LIB=NONE
    -DENABLE_ZLIB=ON -DZLIB_INCLUDE_DIR=${tp_include} -DZLIB_LIBRARY=${tp_lib}/libz.a
    -DENABLE_BZip2=ON -DBZIP2_INCLUDE_DIR=${tp_include} -DBZIP2_LIBRARIES=${tp_lib}/libbz2.a
    -DBZIP2_LIBRARY_RELEASE=${tp_lib}/libbz2.a
    -DENABLE_LZMA=ON -DLIBLZMA_INCLUDE_DIR=${tp_include} -DLIBLZMA_LIBRARY=${tp_lib}/liblzma.a
    ${archive_zstd}
    # A check that runs a program, which a cross build cannot: whether zlib was built with
    # stdcall entry points (ZLIB_WINAPI). It was not.
    -DZLIB_WINAPI_EXITCODE=1
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target archive_static --parallel
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/libarchive/archive.h
      <SOURCE_DIR>/libarchive/archive_entry.h ${tp_include}
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libarchive/${archive_archive} ${tp_lib}/libarchive.a
  # Each library is the by-product of the project that makes it; Ninja refuses a file
  # that two rules claim.
  BUILD_BYPRODUCTS ${tp_lib}/libarchive.a)

if(EMSCRIPTEN)
  # SHA-256 for the page's archive module (src/platform/sha256_posix.cpp over it), which takes
  # each library's digest as it unpacks instead of handing the browser a copy of it whole.
  l2bi_debian_project(nettle nettle ${L2BI_NETTLE_VERSION}
    CMAKE_ARGS ${tp_decoder_args}
    PATCH_COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/third_party/nettle/CMakeLists.txt <SOURCE_DIR>
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${tp_include}/nettle
      COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/sha2.h <SOURCE_DIR>/nettle-types.h
        ${tp_include}/nettle
      COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libnettle_sha256.a ${tp_lib}/libnettle_sha256.a
    BUILD_BYPRODUCTS ${tp_lib}/libnettle_sha256.a)
  add_library(l2bi_nettle_sha256 INTERFACE)
  add_dependencies(l2bi_nettle_sha256 l2bi_ep_nettle)
  target_include_directories(l2bi_nettle_sha256 SYSTEM INTERFACE ${tp_include})
  target_link_libraries(l2bi_nettle_sha256 INTERFACE ${tp_lib}/libnettle_sha256.a)
endif()

add_library(l2bi_libarchive INTERFACE)
add_dependencies(l2bi_libarchive l2bi_ep_libarchive)
target_include_directories(l2bi_libarchive SYSTEM INTERFACE ${tp_include})
target_link_libraries(l2bi_libarchive INTERFACE ${archive_libraries})
if(WIN32)
  target_compile_definitions(l2bi_libarchive INTERFACE LIBARCHIVE_STATIC)
endif()

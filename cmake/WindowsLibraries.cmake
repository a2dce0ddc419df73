# The libraries that libcurl and urlcat link on Windows, built for
# mingw-w64 from Debian's source packages (fetched by
# scripts/lib/fetch-windows-sources into third_party/windows/), static, into
# one prefix: OpenSSL, nghttp2, brotli and zstd. zlib comes from Debian's
# own mingw-w64 package (libz-mingw-w64-dev). Defines URLCAT_WINDOWS_PREFIX
# and the imported targets that cmake/EmbeddedCurl.cmake and src/ link:
# OpenSSL::SSL, OpenSSL::Crypto, URLCAT_WINDOWS::codings.
include(ExternalProject)
set(sources ${PROJECT_SOURCE_DIR}/third_party/windows)
foreach(library openssl nghttp2 brotli libzstd)
  if(NOT EXISTS ${sources}/${library}.version)
    message(FATAL_ERROR "The ${library} source for Windows is missing: run "
                        "scripts/install-deps --windows")
  endif()
  file(READ ${sources}/${library}.version version)
  string(STRIP "${version}" version)
  set(URLCAT_WINDOWS_${library}_VERSION ${version})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${sources}/${library}.version)
  message(STATUS "${library} for Windows: Debian's ${version}")
endforeach()

# A new version of any of them, or other flags, builds all of them afresh,
# in a prefix of its own (the recipe's number counts changes made here).
list(JOIN URLCAT_LIBRARY_C_FLAGS " " c_flags)
string(SHA1 versions_id "2 ${URLCAT_WINDOWS_openssl_VERSION} \
${URLCAT_WINDOWS_nghttp2_VERSION} ${URLCAT_WINDOWS_brotli_VERSION} \
${URLCAT_WINDOWS_libzstd_VERSION} ${c_flags}")
string(SUBSTRING ${versions_id} 0 8 versions_id)
set(URLCAT_WINDOWS_PREFIX ${CMAKE_BINARY_DIR}/windows-libraries-${versions_id})
set(prefix ${URLCAT_WINDOWS_PREFIX})
set(lib ${prefix}/lib)
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(cmake_options
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
  "-DCMAKE_C_FLAGS=${c_flags}")

# OpenSSL's own build: no shared libraries, no loadable modules or
# engines, and no configuration file read on its own (libcurl does not ask
# for one either). Its build records its flags and the folders it would
# read (OPENSSLDIR, which nothing reads here): so no folder of this build
# goes in, neither in those nor as a source file's name, and it is
# installed through DESTDIR into the prefix.
ExternalProject_Add(windows_openssl
  SOURCE_DIR ${sources}/openssl
  PREFIX ${prefix}-work/openssl
  CONFIGURE_COMMAND ${sources}/openssl/Configure mingw64
    --cross-compile-prefix=x86_64-w64-mingw32- --prefix=/usr/local
    --openssldir=/usr/local/ssl --libdir=lib
    no-shared no-tests no-dso no-engine no-module no-autoload-config no-filenames
  BUILD_COMMAND make -j${jobs} build_libs
  INSTALL_COMMAND make install_dev DESTDIR=${prefix}-work/openssl/stage
    COMMAND ${CMAKE_COMMAND} -E copy_directory
      ${prefix}-work/openssl/stage/usr/local ${prefix}
  BUILD_BYPRODUCTS ${lib}/libssl.a ${lib}/libcrypto.a
  USES_TERMINAL_BUILD ON)
ExternalProject_Add(windows_nghttp2
  SOURCE_DIR ${sources}/nghttp2
  PREFIX ${prefix}-work/nghttp2
  CMAKE_ARGS ${cmake_options} -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON
    -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF
    # Windows' GetTickCount64 for its clock: with winpthreads' clock_gettime
    # found as well, nghttp2 1.52 leaves a function undefined.
    -DHAVE_CLOCK_GETTIME=0
  BUILD_BYPRODUCTS ${lib}/libnghttp2.a
  USES_TERMINAL_BUILD ON)
ExternalProject_Add(windows_brotli
  SOURCE_DIR ${sources}/brotli
  PREFIX ${prefix}-work/brotli
  CMAKE_ARGS ${cmake_options} -DBROTLI_DISABLE_TESTS=ON
  BUILD_BYPRODUCTS ${lib}/libbrotlidec-static.a ${lib}/libbrotlicommon-static.a
    ${lib}/libbrotlienc-static.a
  USES_TERMINAL_BUILD ON)
ExternalProject_Add(windows_zstd
  SOURCE_DIR ${sources}/libzstd
  SOURCE_SUBDIR build/cmake
  PREFIX ${prefix}-work/zstd
  CMAKE_ARGS ${cmake_options} -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF
    -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
  BUILD_BYPRODUCTS ${lib}/libzstd.a
  USES_TERMINAL_BUILD ON)
add_custom_target(windows_libraries DEPENDS
  windows_openssl windows_nghttp2 windows_brotli windows_zstd)

file(MAKE_DIRECTORY ${prefix}/include)
find_library(URLCAT_WINDOWS_ZLIB NAMES libz.a REQUIRED)
set(URLCAT_WINDOWS_ZLIB_LIBRARY ${URLCAT_WINDOWS_ZLIB})

add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${lib}/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32;user32")
add_dependencies(OpenSSL::Crypto windows_openssl)
add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${lib}/libssl.a
  INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
add_dependencies(OpenSSL::SSL windows_openssl)

# The content codings, as libcurl and urlcat's own decoder use them.
add_library(urlcat_windows_codings INTERFACE)
add_dependencies(urlcat_windows_codings windows_brotli windows_zstd)
target_include_directories(urlcat_windows_codings INTERFACE ${prefix}/include)
target_link_libraries(urlcat_windows_codings INTERFACE
  ${lib}/libbrotlidec-static.a ${lib}/libbrotlicommon-static.a
  ${lib}/libzstd.a ${URLCAT_WINDOWS_ZLIB})

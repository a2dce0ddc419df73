# libcurl built for urlcat alone: from Debian's curl source (fetched by
# scripts/lib/fetch-curl-source), static, with only what urlcat uses. The
# libraries it uses stay shared system libraries, so that their security
# updates reach urlcat without a rebuild. Defines the target CURL::libcurl.
#
# Debian's libcurl links about 30 libraries (two TLS libraries, Kerberos,
# LDAP, SASL, RTMP, SSH); loading them costs most of a small fetch.
include(ExternalProject)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# No IDN library and no public suffix list: every host reaches libcurl in
# its ASCII form already (ada reads the addresses, and a proxy's name is
# converted the same way), and the list serves only cookies, which urlcat
# never turns on.
set(curl_deps libnghttp2 libbrotlidec libzstd zlib)
set(curl_portable_options -DENABLE_ARES=OFF)
if(URLCAT_PORTABLE)
  # c-ares instead of glibc's resolver (see URLCAT_PORTABLE). No OpenSSL
  # configuration file either: the place compiled in is Debian's, and
  # another system's file may load provider modules, which a static program
  # cannot; OpenSSL's built-in defaults (Debian's) hold everywhere. Reading
  # it was also a quarter of a small http fetch's instructions.
  list(APPEND curl_deps libcares)
  set(curl_portable_options -DENABLE_ARES=ON -DOPENSSL_USE_STATIC_LIBS=ON
      -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON)
endif()
# Where Debian keeps the trust store; urlcat chooses between places at run
# time. Windows has none: urlcat names a file or asks for Windows' store.
set(curl_ca_options -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt
    -DCURL_CA_PATH=none)
if(WIN32)
  set(curl_ca_options -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
endif()
if(WIN32)
  # On Windows the libraries come from cmake/WindowsLibraries.cmake, static,
  # named one by one: the prefix also holds brotli's import libraries.
  # Digest is libcurl's own, as on
  # Linux, not Windows' SSPI; trust comes from Windows' store at run time
  # (CURLSSLOPT_NATIVE_CA) where no file is named.
  set(lib ${URLCAT_WINDOWS_PREFIX}/lib)
  set(curl_portable_options -DENABLE_ARES=OFF -DOPENSSL_USE_STATIC_LIBS=ON
    -DOPENSSL_INCLUDE_DIR=${URLCAT_WINDOWS_PREFIX}/include
    -DLIB_EAY=${lib}/libcrypto.a -DSSL_EAY=${lib}/libssl.a
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON
    -DNGHTTP2_INCLUDE_DIR=${URLCAT_WINDOWS_PREFIX}/include
    -DNGHTTP2_LIBRARY=${lib}/libnghttp2.a
    -DBROTLI_INCLUDE_DIR=${URLCAT_WINDOWS_PREFIX}/include
    -DBROTLICOMMON_LIBRARY=${lib}/libbrotlicommon-static.a
    -DBROTLIDEC_LIBRARY=${lib}/libbrotlidec-static.a
    -DZstd_INCLUDE_DIR=${URLCAT_WINDOWS_PREFIX}/include
    -DZstd_LIBRARY=${lib}/libzstd.a
    -DZLIB_LIBRARY=${URLCAT_WINDOWS_ZLIB_LIBRARY}
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF
    -DCURL_WINDOWS_SSPI=OFF -DUSE_WIN32_LDAP=OFF)
else()
  pkg_check_modules(URLCAT_CURL_DEPS REQUIRED IMPORTED_TARGET ${curl_deps})
  set(curl_portable_options ${curl_portable_options} -DUSE_LIBIDN2=OFF
    -DCURL_USE_LIBPSL=OFF)
endif()
# Compiled hardened as urlcat is, and for a release without the folders'
# paths (CMakeLists.txt); on Windows nghttp2 is linked as the static
# library it is.
set(curl_c_flags ${URLCAT_LIBRARY_C_FLAGS})
if(WIN32)
  list(APPEND curl_c_flags -DNGHTTP2_STATICLIB)
endif()
list(JOIN curl_c_flags " " curl_c_flags)
set(curl_toolchain)
if(CMAKE_TOOLCHAIN_FILE)
  set(curl_toolchain -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()

set(URLCAT_CURL_SOURCE ${PROJECT_SOURCE_DIR}/third_party/curl/source)
if(NOT EXISTS ${URLCAT_CURL_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR
    "The curl source is missing: run scripts/install-deps (or "
    "scripts/lib/fetch-curl-source), or configure with -DURLCAT_SYSTEM_CURL=ON.")
endif()
# A new version (after a security update) re-runs the configuration (see
# CMakeLists.txt) and builds in a folder of its own: a full build, whatever the source files'
# time stamps say.
file(READ ${PROJECT_SOURCE_DIR}/third_party/curl/VERSION URLCAT_CURL_VERSION)
string(STRIP "${URLCAT_CURL_VERSION}" URLCAT_CURL_VERSION)
# The patches of patches/curl/ that applied to it (scripts/lib/fetch-curl-source).
set(URLCAT_CURL_PATCHES)
set(patches_file ${PROJECT_SOURCE_DIR}/third_party/curl/PATCHES)
if(EXISTS ${patches_file})
  file(STRINGS ${patches_file} URLCAT_CURL_PATCHES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches_file})
endif()
message(STATUS "libcurl: embedded, from Debian's curl ${URLCAT_CURL_VERSION}"
               " with ${URLCAT_CURL_PATCHES}")

# Used from its build folder, headers from the source: nothing is installed.
# Patched differently, it is another libcurl, built in a folder of its own.
# By the patches' contents (their hashes, as fetch-curl-source recorded
# them), so that a changed patch is built afresh too.
set(patches_wanted ${PROJECT_SOURCE_DIR}/third_party/curl/PATCHES.wanted)
set(patches_text "${URLCAT_CURL_PATCHES}")
if(EXISTS ${patches_wanted})
  file(READ ${patches_wanted} patches_hashes)
  string(APPEND patches_text "\n${patches_hashes}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches_wanted})
endif()
string(SHA1 patches_id "${patches_text}")
string(SUBSTRING ${patches_id} 0 8 patches_id)
string(MAKE_C_IDENTIFIER "${URLCAT_CURL_VERSION}-${patches_id}" version_folder)
set(binary_dir ${CMAKE_BINARY_DIR}/curl-${version_folder})
set(library ${binary_dir}/lib/libcurl${CMAKE_STATIC_LIBRARY_SUFFIX})
set(URLCAT_EMBEDDED_CURL_LIBRARY ${library})
ExternalProject_Add(curl_embedded
  SOURCE_DIR ${URLCAT_CURL_SOURCE}
  BINARY_DIR ${binary_dir}
  PREFIX ${binary_dir}-work
  INSTALL_COMMAND ""
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    ${curl_toolchain}
    ${curl_portable_options}
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    "-DCMAKE_C_FLAGS=${curl_c_flags}"
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_CURL_EXE=OFF
    -DBUILD_TESTING=OFF
    -DENABLE_MANUAL=OFF
    -DPICKY_COMPILER=OFF
    -DCURL_ENABLE_EXPORT_TARGET=OFF
    # http, https, ftp and file; nothing else.
    -DCURL_DISABLE_DICT=ON
    -DCURL_DISABLE_GOPHER=ON
    -DCURL_DISABLE_IMAP=ON
    -DCURL_DISABLE_LDAP=ON
    -DCURL_DISABLE_LDAPS=ON
    -DCURL_DISABLE_MQTT=ON
    -DCURL_DISABLE_POP3=ON
    -DCURL_DISABLE_RTSP=ON
    -DCURL_DISABLE_SMB=ON
    -DCURL_DISABLE_SMTP=ON
    -DCURL_DISABLE_TELNET=ON
    -DCURL_DISABLE_TFTP=ON
    -DCURL_USE_LIBSSH2=OFF
    -DCURL_USE_LIBSSH=OFF
    -DCURL_USE_GSSAPI=OFF
    # OpenSSL, HTTP/2 and every content coding; no IDN, no public suffix
    # list (see curl_deps above).
    -DCURL_USE_OPENSSL=ON
    -DUSE_NGHTTP2=ON
    -DCURL_ZLIB=ON
    -DCURL_BROTLI=ON
    -DCURL_ZSTD=ON
    ${curl_ca_options}
  BUILD_BYPRODUCTS ${library}
  USES_TERMINAL_BUILD ON)

if(WIN32)
  add_dependencies(curl_embedded windows_libraries)
endif()
add_library(urlcat_embedded_curl INTERFACE)
add_dependencies(urlcat_embedded_curl curl_embedded)
target_include_directories(urlcat_embedded_curl INTERFACE ${URLCAT_CURL_SOURCE}/include)
target_compile_definitions(urlcat_embedded_curl INTERFACE CURL_STATICLIB)
target_link_libraries(urlcat_embedded_curl INTERFACE ${library})
if(WIN32)
  target_link_libraries(urlcat_embedded_curl INTERFACE
    ${URLCAT_WINDOWS_PREFIX}/lib/libnghttp2.a urlcat_windows_codings
    OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32 bcrypt normaliz)
else()
  urlcat_use_modules(urlcat_embedded_curl INTERFACE URLCAT_CURL_DEPS)
  target_link_libraries(urlcat_embedded_curl INTERFACE
    ${URLCAT_OPENSSL_LINK} Threads::Threads)
endif()
add_library(CURL::libcurl ALIAS urlcat_embedded_curl)

# Shared libraries loaded when a fetch first needs them (see CMakeLists.txt):
# OpenSSL when a connection first speaks TLS, nghttp2 for HTTP/2, zlib,
# brotli and zstd for a body in their coding. Most fetches need none of
# them, and loading and relocating each costs a small fetch about 45 us.
# scripts/lib/libraries-on-demand writes, from what the embedded libcurl
# and urlcat's own libraries call, a function for each of their functions
# that jumps through a table of its library's, and the loader that fills
# the table on first use from the system's library, by soname. Linked whole
# into every executable of the platform; a Debian package depends on each
# library's package by hand (shlibdeps sees none it would load), at the
# version built against or later.
find_library(URLCAT_NGHTTP2_SO NAMES libnghttp2.so REQUIRED)
find_library(URLCAT_ZLIB_SO NAMES libz.so REQUIRED)
find_library(URLCAT_BROTLIDEC_SO NAMES libbrotlidec.so REQUIRED)
find_library(URLCAT_BROTLICOMMON_SO NAMES libbrotlicommon.so REQUIRED)
find_library(URLCAT_ZSTD_SO NAMES libzstd.so REQUIRED)
set(on_demand_libraries ${OPENSSL_SSL_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY}
    ${URLCAT_NGHTTP2_SO} ${URLCAT_ZLIB_SO} ${URLCAT_BROTLIDEC_SO}
    ${URLCAT_BROTLICOMMON_SO} ${URLCAT_ZSTD_SO})
set(on_demand_source ${CMAKE_CURRENT_BINARY_DIR}/generated/libraries_on_demand.c)
add_custom_command(
  OUTPUT ${on_demand_source}
  COMMAND ${URLCAT_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/lib/libraries-on-demand
          --out ${on_demand_source} --nm ${CMAKE_NM} --readelf ${CMAKE_READELF}
          --group openssl "TLS library" ${OPENSSL_SSL_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY}
          --group nghttp2 "HTTP/2 library" ${URLCAT_NGHTTP2_SO}
          --group zlib "zlib library" ${URLCAT_ZLIB_SO}
          --group brotli "brotli library" ${URLCAT_BROTLIDEC_SO} ${URLCAT_BROTLICOMMON_SO}
          --group zstd "zstd library" ${URLCAT_ZSTD_SO}
          --uses ${URLCAT_EMBEDDED_CURL_LIBRARY} $<TARGET_FILE:urlcat_curl>
                 $<TARGET_FILE:urlcat_codings>
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/lib/libraries-on-demand urlcat_curl urlcat_codings
          curl_embedded ${URLCAT_EMBEDDED_CURL_LIBRARY} $<TARGET_FILE:urlcat_curl>
          $<TARGET_FILE:urlcat_codings>
  VERBATIM)
add_library(urlcat_libraries_on_demand STATIC ${on_demand_source})
target_compile_options(urlcat_libraries_on_demand PRIVATE ${URLCAT_HARDENING_C_FLAGS})
target_link_libraries(urlcat_libraries_on_demand PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)

# The packages that ship the libraries loaded ("libssl3" or "libssl3t64",
# "zlib1g", ...), each at the version built against or later.
set(depends "")
foreach(library ${on_demand_libraries})
  get_filename_component(file ${library} REALPATH)
  # dpkg may know the file by its place before /usr was merged.
  string(REGEX REPLACE "^/usr/lib/" "/lib/" unmerged ${file})
  foreach(place ${file} ${unmerged})
    execute_process(COMMAND dpkg -S ${place} OUTPUT_VARIABLE owner
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(owner)
      break()
    endif()
  endforeach()
  string(REGEX REPLACE ": .*" "" package "${owner}")  # "zlib1g:amd64"
  if(NOT package)
    continue()
  endif()
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${package}
                  OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" package "${package}")
  if(version)
    list(APPEND depends "${package} (>= ${version})")
  endif()
endforeach()
list(REMOVE_DUPLICATES depends)
list(JOIN depends ", " depends)
# For the package's settings, made in the top folder's scope.
set(URLCAT_ON_DEMAND_DEPENDS "${depends}" PARENT_SCOPE)

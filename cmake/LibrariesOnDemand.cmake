# OpenSSL loaded when a connection first speaks TLS (see CMakeLists.txt):
# scripts/lib/libraries-on-demand writes, from what the embedded libcurl and
# urlcat's transport call, a function for each OpenSSL function that jumps
# through a table, and the loader that fills it on first use from the
# system's libssl and libcrypto, by soname. Linked whole into every
# executable of the platform; a Debian package depends on the libssl
# package by hand (shlibdeps sees no libssl it would load), at the version
# built against or later.
set(on_demand_source ${CMAKE_CURRENT_BINARY_DIR}/generated/openssl_on_demand.c)
add_custom_command(
  OUTPUT ${on_demand_source}
  COMMAND ${URLCAT_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/lib/libraries-on-demand
          --out ${on_demand_source} --nm ${CMAKE_NM} --readelf ${CMAKE_READELF}
          --library ${OPENSSL_SSL_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY}
          --uses ${URLCAT_EMBEDDED_CURL_LIBRARY} $<TARGET_FILE:urlcat_curl>
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/lib/libraries-on-demand urlcat_curl curl_embedded
          ${URLCAT_EMBEDDED_CURL_LIBRARY} $<TARGET_FILE:urlcat_curl>
  VERBATIM)
add_library(urlcat_openssl_on_demand STATIC ${on_demand_source})
target_compile_options(urlcat_openssl_on_demand PRIVATE ${URLCAT_HARDENING_C_FLAGS})
target_link_libraries(urlcat_openssl_on_demand PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)

# The package that ships the libssl loaded ("libssl3", "libssl3t64").
get_filename_component(libssl_file ${OPENSSL_SSL_LIBRARY} REALPATH)
execute_process(COMMAND dpkg -S ${libssl_file} OUTPUT_VARIABLE libssl_owner
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE ":.*" "" libssl_package "${libssl_owner}")
if(libssl_package)
  # For the package's settings, made in the top folder's scope.
  set(URLCAT_OPENSSL_DEPENDS "${libssl_package} (>= ${OPENSSL_VERSION})" PARENT_SCOPE)
endif()

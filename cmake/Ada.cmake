# ada, the WHATWG URL parser (Node.js's), read from the source that
# scripts/lib/fetch-ada-source unpacked: one static library, compiled with
# the flags of the build it goes into (hardening, sanitizers, fuzzing, a
# cross compiler), so that every build reads addresses the same way.
set(URLCAT_ADA_DIR ${PROJECT_SOURCE_DIR}/third_party/ada/source)
if(NOT EXISTS ${URLCAT_ADA_DIR}/src/ada.cpp)
  message(FATAL_ERROR "ada's source is not in third_party/ada/source: "
                      "run scripts/install-deps (or scripts/lib/fetch-ada-source)")
endif()
file(READ ${PROJECT_SOURCE_DIR}/third_party/ada/VERSION URLCAT_ADA_VERSION)
string(STRIP "${URLCAT_ADA_VERSION}" URLCAT_ADA_VERSION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/third_party/ada/SHA256)
message(STATUS "ada: ${URLCAT_ADA_VERSION}, embedded")

# ada.cpp includes every other source file of the library.
add_library(ada STATIC ${URLCAT_ADA_DIR}/src/ada.cpp)
target_include_directories(ada PRIVATE ${URLCAT_ADA_DIR}/src)
# Its headers as a system's: their warnings are not urlcat's.
target_include_directories(ada SYSTEM PUBLIC ${URLCAT_ADA_DIR}/include)
target_compile_features(ada PUBLIC cxx_std_17)
# Its own code is checked by its authors; -Wpedantic finds nothing in it
# that urlcat could act on.
target_compile_options(ada PRIVATE -w)

# External libraries of the core and the engine, all from Debian packages
# except libopus 1.5, which scripts/setup.sh builds into a prefix outside
# the clone (SVILO_DEPS_DIR, default ~/.cache/svilo-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(LIBRE REQUIRED IMPORTED_TARGET libre)
pkg_check_modules(LIBREM REQUIRED IMPORTED_TARGET librem)
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)

# libre and librem are linked statically into the core: the engine wraps a
# few of libre's calls at link time (ua/CMakeLists.txt), which reaches
# libre's own callers only in a static link. No object of the project
# defines a symbol of libre, but for the whole of libre's timer object,
# which the engine's own (ua/src/compat_tmr.cpp, on the monotonic clock)
# keeps out of the link (the test LibreSymbolsStayLibres).
find_library(LIBRE_STATIC NAMES libre.a REQUIRED)
find_library(LIBREM_STATIC NAMES librem.a REQUIRED)
add_library(svilo_re INTERFACE)
target_include_directories(svilo_re SYSTEM INTERFACE ${LIBRE_INCLUDE_DIRS} ${LIBREM_INCLUDE_DIRS})
target_compile_definitions(svilo_re INTERFACE HAVE_INET6 USE_OPENSSL HAVE_INTTYPES_H HAVE_STDBOOL_H)
target_link_libraries(svilo_re INTERFACE ${LIBREM_STATIC} ${LIBRE_STATIC}
  OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads m)

# libopus 1.5 with DRED and deep PLC.
if(NOT DEFINED SVILO_DEPS_DIR)
  if(DEFINED ENV{SVILO_DEPS_DIR})
    set(SVILO_DEPS_DIR "$ENV{SVILO_DEPS_DIR}")
  else()
    set(SVILO_DEPS_DIR "$ENV{HOME}/.cache/svilo-deps")
  endif()
endif()
set(SVILO_OPUS_PREFIX "${SVILO_DEPS_DIR}/opus-1.5.2" CACHE PATH "libopus 1.5 prefix")
find_path(OPUS_INCLUDE_DIR opus/opus.h PATHS "${SVILO_OPUS_PREFIX}/include" NO_DEFAULT_PATH)
find_library(OPUS_LIBRARY NAMES libopus.a PATHS "${SVILO_OPUS_PREFIX}/lib" NO_DEFAULT_PATH)
if(NOT OPUS_INCLUDE_DIR OR NOT OPUS_LIBRARY)
  message(FATAL_ERROR "libopus 1.5 not found in ${SVILO_OPUS_PREFIX}: run scripts/setup.sh first")
endif()
include(CheckSymbolExists)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_INCLUDES "${OPUS_INCLUDE_DIR}/opus")
set(CMAKE_REQUIRED_LIBRARIES "${OPUS_LIBRARY};m")
check_symbol_exists(opus_dred_decoder_create "opus.h" SVILO_OPUS_HAS_DRED)
check_symbol_exists(OPUS_SET_DRED_DURATION_REQUEST "opus_defines.h" SVILO_OPUS_HAS_DRED_CTL)
cmake_pop_check_state()
if(NOT SVILO_OPUS_HAS_DRED OR NOT SVILO_OPUS_HAS_DRED_CTL)
  message(FATAL_ERROR "The libopus in ${SVILO_OPUS_PREFIX} was built without DRED "
    "(opus_dred_decoder_create missing): rebuild it with scripts/setup.sh "
    "(configure --enable-dred --enable-deep-plc)")
endif()
add_library(svilo_opus INTERFACE)
target_include_directories(svilo_opus SYSTEM INTERFACE "${OPUS_INCLUDE_DIR}/opus")
target_link_libraries(svilo_opus INTERFACE "${OPUS_LIBRARY}" m)

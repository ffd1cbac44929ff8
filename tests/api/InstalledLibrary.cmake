# Installs the library into a fresh prefix and builds programs against the
# installed files alone: a C program through pkg-config (strict C99) and a C++
# program through find_package(Tavisk). Each merges decks, and what they write
# is checked with the package validator.
#
# cmake -DBUILD_DIR=... -DWORK=... -DSOURCE=... -DDECKS=... -DVALIDATOR=...
#       -DLIBDIR=lib -DCC=cc -DGENERATOR=Ninja -P InstalledLibrary.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out ${WORK}/cache)
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component library)

# The run's work folders go below the test's own folder.
set(runEnv ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/cache)

# C, through pkg-config.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig pkg-config --cflags --libs tavisk)
string(STRIP "${RUN_OUTPUT}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CC} -std=c99 -Wall -Werror -pedantic ${SOURCE}/merge_from_c.c ${flags} -Wl,-rpath,${prefix}/${LIBDIR}
    -o ${WORK}/merge_from_c)
run(${runEnv} ${WORK}/merge_from_c ${DECKS}/fit-placeholder-insets.pptx ${DECKS}/fit-default-tab-size.pptx
    ${WORK}/out/from-c.pptx)
message(STATUS "${RUN_OUTPUT}")
run(${VALIDATOR} ${WORK}/out/from-c.pptx)

# C++, through find_package.
run(${CMAKE_COMMAND} -S ${SOURCE}/consumer -B ${WORK}/cpp -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_RPATH=${prefix}/${LIBDIR})
run(${CMAKE_COMMAND} --build ${WORK}/cpp)
run(${runEnv} ${WORK}/cpp/merge_from_cpp ${DECKS}/fit-guide-path-shapes.pptx ${DECKS}/fit-tiled-background.pptx
    ${WORK}/out/cpp)
string(STRIP "${RUN_OUTPUT}" written)
if(NOT written STREQUAL "${WORK}/out/cpp/Combined.pptx")
  message(FATAL_ERROR "the C++ program wrote ${written}")
endif()
run(${VALIDATOR} ${written})

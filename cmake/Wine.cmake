# How the tests of a Windows build run on this machine, and the one way they are registered.
#
# Two Windows builds exist: `windows` (i686, the shipped program) and `windows64` (x86_64, a test
# build that is never shipped). Wine starts the first with its 32-bit loader, which needs a kernel
# that runs i386 code, and the second with its 64-bit loader, which needs nothing more than any
# x86-64 Linux. Some of our virtual machines run 64-bit user code only.
#
# - A build's own test programs (the unit tests, the benchmark smoke test) run wherever its loader
#   starts (QM_WINE_RUNS).
# - The end-to-end tests, which are the slow part, run once per test run against one build: the
#   tier that tests/wine/can-run chooses (QM_WINE_TIER: wine32 where Wine runs 32-bit programs,
#   otherwise wine64), or the one QM_WINE_TIER names in the environment of the configure.
# Nothing is registered as disabled: a test that cannot run here is not registered in this build,
# and runs in the other build or in the emulated PC (tests/pe32).

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(qm_loader wine64)
  # The test names of this build begin with "wine64.".
  set(QM_WINE_TEST_PREFIX "wine64.")
  set(QM_WINE_RUNNER ${CMAKE_SOURCE_DIR}/tests/wine/run --wine64)
else()
  set(qm_loader wine32)
  set(QM_WINE_TEST_PREFIX "wine.")
  set(QM_WINE_RUNNER ${CMAKE_SOURCE_DIR}/tests/wine/run)
endif()

# QM_WINE_RUNS, QM_WINE_LOADER: whether this build's loader starts here, and its path.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/can-run --loader ${qm_loader}
                RESULT_VARIABLE qm_code OUTPUT_VARIABLE qm_answer
                OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
if(qm_code EQUAL 0)
  set(QM_WINE_RUNS TRUE)
  set(QM_WINE_LOADER ${qm_answer})
else()
  set(QM_WINE_RUNS FALSE)
  message(STATUS "Wine's ${qm_loader} loader cannot run here (${qm_answer}): the tests that start "
                 "this build's programs are not registered in it")
endif()

# QM_WINE_TIER and QM_WINE_E2E: the chosen tier, and whether this build carries the end-to-end
# tests for it.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/can-run RESULT_VARIABLE qm_code
                OUTPUT_VARIABLE QM_WINE_TIER OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
if(NOT qm_code EQUAL 0 AND NOT "$ENV{QM_WINE_TIER}" STREQUAL "")
  message(FATAL_ERROR "The Wine tier chosen by hand cannot run here: ${QM_WINE_TIER}")
endif()
if(QM_WINE_TIER STREQUAL qm_loader)
  set(QM_WINE_E2E TRUE)
  message(STATUS "Wine tier ${QM_WINE_TIER}: the end-to-end tests run against this build")
else()
  set(QM_WINE_E2E FALSE)
  message(STATUS "Wine tier ${QM_WINE_TIER}: the end-to-end tests run against the other build")
endif()

# QM_PE32_CHECKS: the shipped 32-bit program's checks run in the emulated PC (tests/pe32): where
# this machine's Wine runs no 32-bit programs, or where QM_PE32_GUEST=1 asks for it at the
# configure. Where Wine runs them, the same scripts run as this build's wine.* tests.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND
   (NOT QM_WINE_TIER STREQUAL "wine32" OR "$ENV{QM_PE32_GUEST}" STREQUAL "1"))
  set(QM_PE32_CHECKS TRUE)
else()
  set(QM_PE32_CHECKS FALSE)
endif()
# The 64-bit build on a machine whose tier is wine32 runs its unit tests and its file checks only.
if(NOT QM_WINE_E2E AND NOT QM_PE32_CHECKS)
  set(QM_E2E_PROGRAMS FALSE)
endif()

# The Wine prefix of the test run: made once by the <prefix>prefix test (tests/CMakeLists.txt),
# the fixture of this build's Wine tests. Fixture and lock names are global to one ctest run, which
# may hold both Windows builds: each build has its own.
set(QM_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(QM_WINE_FIXTURE ${qm_loader}prefix)
if(qm_loader STREQUAL wine64)
  set(QM_WINE_PREFIX_OPTIONS --wine64)
else()
  set(QM_WINE_PREFIX_OPTIONS "")
endif()

# The command prefix of a test that starts this build's programs: tests/isolated runs it with a
# copy of the test run's prefix (and so a wineserver of its own), an X display and a network of its
# own, so that ctest runs such tests side by side.
# A keeper, the build's window probe holding an event, keeps the copy's services up for the test.
set(QM_WINE_ISOLATED ${CMAKE_SOURCE_DIR}/tests/isolated --wine-template ${QM_WINEPREFIX}
    --wine-keeper $<TARGET_FILE:window_probe> ${QM_WINE_PREFIX_OPTIONS} --)

# Marks each named test as one that starts a Windows program: it needs the test run's prefix, of
# which it runs in a copy (QM_WINE_ISOLATED). They are the longest tests of a run, so a high cost
# makes a parallel ctest start them first (before it has measured any test).
function(qm_wine_tests)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED ${QM_WINE_FIXTURE} COST 1000)
endfunction()

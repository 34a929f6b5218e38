# Compiler and linker settings of the two builds.

# Every target of ours: warnings are errors.
add_compile_options(-Wall -Wextra -Werror)

# Whether this build carries tests that start the programs only the end-to-end tests and the demo
# use (the demo setup and client, qmtag, the test helpers): every native build, and a Windows build
# whose end-to-end tests or emulated-PC checks run on this machine (cmake/Wine.cmake).
set(QM_E2E_PROGRAMS TRUE)

# Leaves the named programs out of the default build where no test of this build starts them
# (QM_E2E_PROGRAMS), so that a test run compiles only what it runs; `cmake --build ... --target
# NAME` still makes any of them.
function(qm_e2e_programs)
  if(NOT QM_E2E_PROGRAMS)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# Collects the sources of this platform below `folder` (recursively) into `out`: the other
# platform's *_<platform>.cpp files are left out.
function(qm_platform_sources out folder)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER found EXCLUDE REGEX "_${QM_OTHER_PLATFORM}(_test)?\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(WIN32)
  # Windows 7 is the oldest system served: newer functions are looked up at run time.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                          WINVER=0x0601)
  # One self-contained executable: the C and C++ runtimes and winpthreads linked in. Each function
  # and datum in a section of its own, so that the link drops what nothing calls (the cross-built
  # OpenSSL and libcurl are compiled the same way by scripts/bootstrap).
  add_compile_options(-ffunction-sections -fdata-sections)
  # The log names the source files (__FILE__) relative to the source tree: the programs carry no
  # folder of the build machine.
  add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat
                   -Wl,--gc-sections)
  # OpenSSL and libcurl come as link-time optimized code with ordinary machine code beside it (fat
  # objects, scripts/bootstrap). The shipped program's link compiles the optimizer's code: at the
  # size level they are built for (the link line's compile flags say -Os otherwise) and as one
  # partition, so that the optimizer sees the two libraries whole (about 13 KB less than -Os in 31
  # partitions); the benchmark programs link so too, to time what is shipped. Every other program
  # (the tests', the tools') links the machine code as it stands: a link-time compile of both
  # libraries took some 40 s a program.
  add_link_options(-fno-lto)
  set(QM_LIBRARY_LTO_OPTIONS -flto -Oz -flto-partition=one)
elseif(QM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QM_THREAD_SANITIZE)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

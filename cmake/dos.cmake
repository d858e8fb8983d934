# WERBSHOW.COM: the show as a real-mode DOS program, built with the host
# compiler. 32-bit code run in real mode (-m16), freestanding, linked at
# offset 100h with our own linker script and start-up; needs a 386 and a VGA.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "WERBSHOW.COM needs GCC (g++ -m16); not built with ${CMAKE_CXX_COMPILER_ID}")
  return()
endif()
enable_language(ASM)

set(WERB_DOS_FLAGS
  -m16 -march=i386 -O2 -ffreestanding -nostdlib -fno-builtin
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pie -fno-pic -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections
  -fno-tree-loop-distribute-patterns
  ${WERB_WARNINGS})
set(WERB_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/dos/werbshow.ld)
find_program(WERB_LD ld REQUIRED)
find_program(WERB_OBJCOPY objcopy REQUIRED)

# The DOS start-up, platform and memory functions under the show's code.
set(WERB_DOS_SOURCES
  src/dos/start.S
  src/dos/memory.cpp
  src/platform/dos/handlers.S
  src/platform/dos/process.cpp
  src/platform/dos/files.cpp
)

# werb_dos_program(TARGET FILE SOURCES... [INCLUDES dir...]): builds
# build/dos/FILE from the sources; INCLUDES come first on the include path
# (where a variant puts its own bus_target.hpp).
function(werb_dos_program target file)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${target}-objects OBJECT ${ARG_SOURCES})
  set_property(TARGET ${target}-objects PROPERTY COMPILE_OPTIONS ${WERB_DOS_FLAGS})
  set_property(TARGET ${target}-objects PROPERTY INCLUDE_DIRECTORIES
    ${ARG_INCLUDES} ${CMAKE_SOURCE_DIR}/src/dos ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/src/platform/dos)
  set(out ${CMAKE_BINARY_DIR}/dos/${file})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${WERB_LD} -m elf_i386 -nostdlib --no-warn-rwx-segments --gc-sections
            -T ${WERB_DOS_LINKER_SCRIPT} -o ${out}.elf $<TARGET_OBJECTS:${target}-objects>
    COMMAND ${WERB_OBJCOPY} -O binary ${out}.elf ${out}
    DEPENDS ${target}-objects $<TARGET_OBJECTS:${target}-objects> ${WERB_DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking DOS program ${file}")
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

# The show's drawing loop within rows, in assembly (bus::DrawWithinRow).
set(WERB_DOS_DRAW_SOURCES src/dos/draw_within_row.S src/dos/decoder_layout.cpp)
werb_dos_program(werbshow-dos WERBSHOW.COM
  SOURCES ${WERB_CORE_SOURCES} ${WERB_DOS_SOURCES} ${WERB_DOS_DRAW_SOURCES})

if(NOT WERB_TESTS AND NOT WERB_BENCH)
  return()
endif()

# Test programs for the DOSBox tests: KEYFEED.COM types a key whenever the
# BIOS keyboard buffer stays empty; WERBPROB.COM is the show with a bus that
# records the Sequencer's screen-off bit while drawing and while waiting.
werb_dos_program(werb-dos-keyfeed KEYFEED.COM SOURCES tests/dos/keyfeed.S)
werb_dos_program(werb-dos-probe WERBPROB.COM
  SOURCES ${WERB_CORE_SOURCES} ${WERB_DOS_SOURCES} tests/dos/probe/refresh_probe.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/tests/dos/probe)
# FAULT.COM makes DOS report a user interrupt or a critical error at a chosen
# call; STATE.COM writes down the INT 1Bh vector, the interrupt mask and the
# video mode that a program left behind.
werb_dos_program(werb-dos-fault FAULT.COM SOURCES tests/dos/fault.S)
# CTRLBRK.COM presses Ctrl-Break again and again, with DOS's break checking
# on for every call; FILEPROB.COM writes down the status that each step of
# the file service leaves.
werb_dos_program(werb-dos-ctrlbrk CTRLBRK.COM SOURCES tests/dos/ctrlbrk.S)
werb_dos_program(werb-dos-fileprob FILEPROB.COM
  SOURCES ${WERB_DOS_SOURCES} src/platform/console.cpp src/platform/files.cpp src/platform/text.cpp
          src/hardware/controls.cpp tests/dos/fileprob.cpp)
werb_dos_program(werb-dos-state STATE.COM SOURCES tests/dos/state.S)
# DRAWTIME.COM times each picture's drawing (refresh off to refresh on) for
# the DOS drawing benchmark.
werb_dos_program(werb-dos-drawtime DRAWTIME.COM SOURCES tests/dos/drawtime.S)
# DRAWCHK.COM draws the same run bytes with the row loop in assembly and
# byte by byte through FillSpan, and compares what each leaves.
werb_dos_program(werb-dos-drawchk DRAWCHK.COM
  SOURCES ${WERB_DOS_SOURCES} ${WERB_DOS_DRAW_SOURCES} src/platform/console.cpp
          src/platform/files.cpp src/platform/text.cpp src/hardware/controls.cpp
          src/hardware/graphics.cpp tests/dos/drawchk.cpp)
# FONT8.COM switches to 50-row text, to start a program there.
werb_dos_program(werb-dos-font8 FONT8.COM SOURCES tests/dos/font8.S)
# GFXMODE.COM switches to graphics mode 13h, to start a program there.
werb_dos_program(werb-dos-gfxmode GFXMODE.COM SOURCES tests/dos/gfxmode.S)

# werbpic: every src/tools/*.cpp is one part of it; the table of its
# commands is in src/tools/werbpic.cpp.
file(GLOB WERBPIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/tools/*.cpp)
add_executable(werbpic ${WERBPIC_SOURCES})
target_link_libraries(werbpic PRIVATE werbrun)
target_include_directories(werbpic PRIVATE ${CMAKE_SOURCE_DIR}/src/tools ${CMAKE_BINARY_DIR}/generated)
# The command line parser, the natural order of images, the shot writer and
# the messages, tested alone.
if(WERB_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_sources werb-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/src/tools/options.cpp ${CMAKE_SOURCE_DIR}/src/tools/image_list.cpp
    ${CMAKE_SOURCE_DIR}/src/tools/shot_writer.cpp ${CMAKE_SOURCE_DIR}/src/tools/messages.cpp)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_include_directories werb-tests
    PRIVATE ${CMAKE_SOURCE_DIR}/src/tools)
endif()

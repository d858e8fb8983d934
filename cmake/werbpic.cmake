# werbpic: every src/tools/*.cpp is one part of it (subcommands register
# themselves, so they are linked as objects, not from a library).
file(GLOB WERBPIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/tools/*.cpp)
add_executable(werbpic ${WERBPIC_SOURCES})
target_link_libraries(werbpic PRIVATE werbpc)
target_include_directories(werbpic PRIVATE ${CMAKE_SOURCE_DIR}/src/tools ${CMAKE_BINARY_DIR}/generated)

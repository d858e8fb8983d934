# The picture format's rules as werbpic check tells them; also fuzzed.
add_library(werbinspect STATIC ${CMAKE_SOURCE_DIR}/src/tools/inspect/picture_rules.cpp)
target_include_directories(werbinspect PUBLIC ${CMAKE_SOURCE_DIR}/src/tools)
target_link_libraries(werbinspect PUBLIC werbcore)
target_link_libraries(werbpic PRIVATE werbinspect)

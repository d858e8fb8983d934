add_executable(werbshow src/front/werbshow_main.cpp)
target_link_libraries(werbshow PRIVATE werbrun)

# studio_http_client: the small HTTP client of the studio's tests and of
# studio_bench, and the live socket's client, on Boost.Beast. Included by both, since the bench is built
# without the tests (preset release).
if(NOT TARGET studio_http_client)
  find_package(Boost 1.74 REQUIRED)
  add_library(studio_http_client STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp ${CMAKE_CURRENT_LIST_DIR}/live_client.cpp)
  target_include_directories(studio_http_client PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(studio_http_client PUBLIC Boost::headers PRIVATE kelzu_warnings)
endif()

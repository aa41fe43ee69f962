# The shared delivery-state values (message tags, the console event) are headers only until the delivery
# state's own sources land; until then the broker-layer tests and benchmarks link these.
set(rabbitmq_status_doubles)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/status/base/tag.cpp)
  list(APPEND rabbitmq_status_doubles ${CMAKE_SOURCE_DIR}/tests/rabbitmq/doubles/statusbase.cpp)
endif()
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/status/base/message.cpp)
  list(APPEND rabbitmq_status_doubles ${CMAKE_SOURCE_DIR}/tests/rabbitmq/doubles/message.cpp)
endif()

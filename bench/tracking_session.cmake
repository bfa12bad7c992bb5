# Tracking session: the client's overhead from publishing an observation to applying its
# acknowledgement on loopback, and the CPU an open round takes while nothing happens.
if(TARGET vantorel_tracking AND TARGET vantorel_fake_node AND TARGET vantorel_fake_api)
  vantorel_bench(tracking_session
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tracking_session_bench.cpp"
    DEPS vantorel_tracking vantorel_fake_node vantorel_fake_api)
endif()

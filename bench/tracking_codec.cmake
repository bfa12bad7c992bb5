# The tracking wire codec against libprotobuf: decoding an acknowledgement with a full game
# snapshot, and encoding an observation of 128 records.
if(TARGET vantorel_tracking AND TARGET vantorel_tracker_proto)
  vantorel_bench(tracking_codec
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tracking_codec_bench.cpp"
    DEPS vantorel_tracking vantorel_tracker_proto)
endif()

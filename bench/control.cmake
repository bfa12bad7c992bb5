# The account API client on loopback: one encrypted exchange against the same exchange in plain
# text, and the connections a burst of sequential requests opens.
vantorel_bench(control SOURCES control_exchange_bench.cpp DEPS vantorel_control vantorel_fake_api)

# The core tests, listed once for this tree and for the Windows cross build (tests/windows).
# These look at POSIX files (owners, modes, links, FIFOs, the simulator's announcement folder,
# the change journal's state folder) and stay on Linux.
set(VELTRO9_CORE_POSIX_TESTS
  ini_file_test.cpp
  backup_file_test.cpp
  sim_announcement_test.cpp
  change_journal_test.cpp
)
set(VELTRO9_CORE_TESTS
  conversions_test.cpp
  crc_frames_test.cpp
  usart_test.cpp
  communication_test.cpp
  receive_assembly_test.cpp
  transaction_test.cpp
  response_test.cpp
  register_display_test.cpp
  live_samples_test.cpp
  encodings_test.cpp
  traffic_meaning_test.cpp
  step_figures_test.cpp
  gain_suggestion_test.cpp
  plant_identification_test.cpp
  tuning_session_test.cpp
  step_line_test.cpp
  step_engine_test.cpp
  network_address_test.cpp
  mbap_test.cpp
  round_trip_test.cpp
  line_quiet_test.cpp
  line_queue_test.cpp
)

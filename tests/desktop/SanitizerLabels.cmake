# Read by ctest after the discovered desktop cases (TEST_INCLUDE_FILES of
# tests/desktop): labels the cases that the sanitizer builds of .ci/run run,
# ctest -L 'threads|sanitize'.
#
# sanitize: the cases that pin, capture, forward and unpin, on the program's
# path in the test's process and on the real program, whose pin and unpin
# loop drives the instance channel's thread against the main loop's batches.
# threads: every case of the suites whose code starts threads of its own.
#
# A case named here that is gone stops ctest, rather than leaving the
# sanitizers with less to run.
set(sanitize_cases
    CommandsProgramTest.CommandsPinListUnpinAndQuitTheRunningProgram
    CommandsProgramTest.AWindowPinnedAndUnpinnedManyTimesLeavesNoCopyAndTheProgramEndsCleanly
    PinCommandTest.PinsTheFocusedXtermAndUnpinsItOnTheSecondPress
    OverlayCaptureTest.AStreamShowsTheCoveredWindowAndHandsOutFramesOnlyWhenItChanges
    OverlayCaptureTest.AStillPictureShowsTheCoveredWindowAndIsACopy
    OverlayTest.ACoveredPinnedWindowShowsThroughItsCopyAndAClickOnTheCopyLeavesTheFocusAlone
    OverlayTest.ClosingTheTargetRemovesItsCopy
    CopyForwardingTest.AClickAndAWheelStepOnTheCopyReachThePinnedWindowAtTheMatchingPoint
    ForwardingTest.EachButtonReachesTheCoveredFixtureAtThePointWithItsModifiers
    ForwardingTest.AQt6ClientTakesClicksWithoutBeingActivatedAndItsWheelTakesTheAccessibilityRoute
    TrayProgramTest.TheMenuPinsTheFrontWindowAndQuitRemovesEveryCopyAndExitsZero)
set(thread_suites QtMainLoopTest ReadableWatchTest LinuxProcessWatchTest InstanceChannelTest)

# Empty while the test binary is not built (the discovery adds a case that says so).
if(desktop_tests_TESTS)
  foreach(name IN LISTS sanitize_cases)
    list(FIND desktop_tests_TESTS "${name}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "the sanitizer runs' desktop case ${name} is gone: rename it in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    # The sanitizers make a case several times slower.
    set_tests_properties(${name} PROPERTIES LABELS "desktop;sanitize" TIMEOUT 300)
  endforeach()
  foreach(name IN LISTS desktop_tests_TESTS)
    string(REGEX REPLACE "[.].*" "" suite "${name}")
    list(FIND thread_suites "${suite}" found)
    if(NOT found EQUAL -1)
      set_tests_properties(${name} PROPERTIES LABELS "desktop;threads" TIMEOUT 300)
    endif()
  endforeach()
endif()

#pragma once
// The real main window, offscreen, on fresh process objects and the real serial library (behind a
// counter), shown the way the program shows it. Message boxes are recorded, not shown.

#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "counting_serial_library.h"
#include "dialogs.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "qt_serial_library.h"
#include "test_context.h"

namespace veltro9::bench {

// Runs the Qt event loop of this thread for `duration`.
void RunEventLoopFor(std::chrono::milliseconds duration);

class WindowUnderTest {
public:
    WindowUnderTest();  // shows the window and lets FormShow run
    ~WindowUnderTest();
    WindowUnderTest(const WindowUnderTest&) = delete;
    WindowUnderTest& operator=(const WindowUnderTest&) = delete;

    Tmainform& form() { return form_; }
    const CountingSerialLibrary& traffic() const { return library_; }
    COMMUNICATION& communication() { return test_.communication; }
    RecordingDialogs& dialogs() { return dialogs_; }

    // Types the device path into the port box and clicks the open button, as the operator would;
    // returns "" when the port is open, else what the window said.
    std::string OpenPort(const std::string& path);
    void SetAutoUpdate(bool on);
    // Every message the window has shown so far, one per line ("" when none).
    std::string MessagesShown();

private:
    QtSerialLibrary serial_;  // outlives the window and the port it holds
    CountingSerialLibrary library_{serial_};
    TestContext test_{library_};
    RecordingDialogs dialogs_;
    Tmainform form_{test_.context, dialogs_};
    std::vector<QString> shown_;
};

}  // namespace veltro9::bench

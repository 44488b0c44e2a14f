#pragma once
// A main window whose handlers record their names instead of acting, so tests can see which
// control event reaches which handler; ThrowIn makes one handler throw instead.

#include <functional>
#include <string>
#include <vector>

#include "form_controls.h"
#include "windows/mainform.h"

class SpyForm : public Tmainform {
public:
    using Tmainform::Tmainform;

    std::vector<std::string> calls;
    std::string throwIn;                 // the handler that throws when run
    std::function<void()> thrower;       // what it throws

    std::vector<std::string> TakeCalls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

#define VELTRO9_SPY(handler)                                     \
    void handler() override {                                    \
        calls.push_back(#handler);                               \
        if (throwIn == #handler && thrower) thrower();           \
    }
    VELTRO9_SPY(FormShow)
    VELTRO9_SPY(FormDestroy)
    VELTRO9_SPY(Button5Click)
    VELTRO9_SPY(Edit52Exit)
    VELTRO9_SPY(ComboBox1Change)
    VELTRO9_SPY(ComboBox2Change)
    VELTRO9_SPY(ComboBox5Change)
    VELTRO9_SPY(ComboBox1DropDown)
    VELTRO9_SPY(Button7Click)
    VELTRO9_SPY(Button8Click)
    VELTRO9_SPY(Button9Click)
    VELTRO9_SPY(Button11Click)
    VELTRO9_SPY(Button13Clickk)
    VELTRO9_SPY(Button2Click)
    VELTRO9_SPY(Button6Click)
    VELTRO9_SPY(TabSheet2Show)
    VELTRO9_SPY(TabSheet3Show)
    VELTRO9_SPY(TabSheet4Show)
    VELTRO9_SPY(TabSheet5Show)
    VELTRO9_SPY(Edit17Change)
    VELTRO9_SPY(Button10Click)
    VELTRO9_SPY(Button12Click)
    VELTRO9_SPY(Button14Click)
    VELTRO9_SPY(Button3Click)
    VELTRO9_SPY(Button15Click)
    VELTRO9_SPY(Button1Click)
    VELTRO9_SPY(Button4Click)
    VELTRO9_SPY(Button16Click)
    VELTRO9_SPY(Button17Click)
    VELTRO9_SPY(N4Click)
    VELTRO9_SPY(N5Click)
#undef VELTRO9_SPY
    // The tick is counted apart: it runs every 10 ms and would flood the record.
    int ticks = 0;
    void Timer1Timer() override { ++ticks; }
};

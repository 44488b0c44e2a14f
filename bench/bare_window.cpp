// bare_window: the least a Qt 6 Widgets program does to put up a window of the program's size.
// program_bench starts it beside veltro9 to see what the program's own start-up adds.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare Qt 6 window"));
    window.resize(699, 543);
    window.show();
    return app.exec();
}

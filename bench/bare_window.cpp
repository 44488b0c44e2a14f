// bare_window [--text]: the least a Qt 6 Widgets program does to put up a window of the program's
// size; with --text it also shows one line of Chinese in the program's fonts, so that fontconfig
// and a CJK font are loaded as the program must. program_bench starts both beside veltro9 to see
// what the program's own start-up adds.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare Qt 6 window"));
    window.resize(699, 543);
    if (withText) {
        QFont font;
        font.setFamilies({QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans"),
                          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
        font.setPixelSize(11);
        auto* label = new QLabel(QStringLiteral("VELTRO-9 驱动器配置：串口号、波特率、校验位"), &window);
        label->setFont(font);
        window.setCentralWidget(label);
    }
    window.show();
    return app.exec();
}

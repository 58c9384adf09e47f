// The yardstick of bench_outside: the least a Qt 6 window of the same kind can cost, a
// QWidget with a tab bar, a plain-text editor and three buttons, the size of the note
// window, and nothing behind the tab switch. It is started and measured exactly as the
// note program is.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ventana mínima"));
    window.resize(617, 564);
    // At the screen's left edge, clear of the note window, which docks at the right.
    window.move(0, 0);

    auto *tabs = new QTabBar(&window);
    // The same first captions as the note window, so that a click lands on the same tab.
    tabs->addTab(QStringLiteral("Inicio"));
    tabs->addTab(QStringLiteral("Ajustes"));
    tabs->addTab(QStringLiteral("Nota 00000, la primera de la lista de notas"));
    tabs->setExpanding(false);
    tabs->setGeometry(10, 0, 607, 24);

    auto *editor = new QPlainTextEdit(&window);
    editor->setGeometry(32, 72, 560, 440);

    int x = 32;
    for (const char *caption : {"Nuevo", "Eliminar", ">"}) {
        auto *button = new QPushButton(QString::fromLatin1(caption), &window);
        button->setGeometry(x, 524, 80, 24);
        x += 90;
    }

    window.show();
    return QApplication::exec();
}

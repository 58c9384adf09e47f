#include "aboutbox.h"

#include <QMessageBox>
#include <QSysInfo>

QString AboutBox::systemDescription() {
    return QStringLiteral("%1 (núcleo %2 %3)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

void QtAboutBox::show(QWidget *owner, const Content &content) {
    QMessageBox box(owner);
    box.setWindowTitle(content.applicationText);
    box.setTextFormat(Qt::PlainText);
    box.setText(content.applicationText);
    box.setInformativeText(content.otherText + QLatin1Char('\n') + systemDescription());
    if (!content.icon.isNull()) {
        box.setWindowIcon(content.icon);
        box.setIconPixmap(content.icon.pixmap(32, 32));
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

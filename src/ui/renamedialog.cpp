#include "renamedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameDialog::RenameDialog(const QString &currentName, std::function<bool(const QString &)> rename,
                           QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(currentName, this))
    , m_rename(std::move(rename)) {
    setObjectName(QStringLiteral("RenameDialog"));
    setWindowTitle(QStringLiteral("Cambiar el nombre de la nota"));
    auto *label = new QLabel(QStringLiteral("&Nuevo nombre:"), this);
    label->setBuddy(m_name);
    m_name->setObjectName(QStringLiteral("NuevoNombre"));
    m_name->setAccessibleName(QStringLiteral("Nuevo nombre"));
    m_name->selectAll();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Cambiar nombre"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RenameDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RenameDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_name);
    layout->addWidget(buttons);
    // Wide enough for a long name to be read whole.
    setMinimumWidth(320);
}

void RenameDialog::accept() {
    if (m_rename && !m_rename(m_name->text())) {
        m_name->setFocus(Qt::OtherFocusReason);
        m_name->selectAll();
        return;
    }
    QDialog::accept();
}

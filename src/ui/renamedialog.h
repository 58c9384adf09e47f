#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;

// The small window that asks for a note's new name: its box holds the
// current name, selected, so that typing replaces it. Enter renames, Esc
// cancels. A name the rename refuses keeps the window open, the name
// selected again, so that the user can mend it.
class RenameDialog : public QDialog {
    Q_OBJECT
public:
    // `rename` is tried with the name given; false keeps the window open.
    RenameDialog(const QString &currentName, std::function<bool(const QString &)> rename,
                 QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }

public slots:
    void accept() override;

private:
    QLineEdit *m_name;
    std::function<bool(const QString &)> m_rename;
};

#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The program's about box: its icon and name, a notice of the maker and the
// operating system it runs on.
class AboutBox {
public:
    struct Content {
        QString applicationText;
        QString otherText;
        QIcon icon;
    };

    virtual ~AboutBox() = default;
    virtual void show(QWidget *owner, const Content &content) = 0;

    // The operating system's name and version, as the about box shows it.
    static QString systemDescription();
};

class QtAboutBox final : public AboutBox {
public:
    void show(QWidget *owner, const Content &content) override;
};
